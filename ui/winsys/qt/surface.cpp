/*
 * Draws fills, inversions, focus frames, text and icons on two kinds of target: the pixels of a
 * QImage, or whatever a given QPainter paints on. Both surfaces place focus dots and lay out text
 * through the same helpers, so the two look alike. ImageSurface converts logical rectangles to
 * device pixels, clipped to the image, before it writes to scan lines. PainterSurface leaves
 * scaling to its painter and restores the pen and composition mode it changes.
 */
#include "ui/winsys/qt/surface.h"

#include <QFontMetrics>
#include <QList>
#include <QStringList>
#include <QtMath>
#include <cmath>

#include "ui/winsys/qt/icons.h"
#include "ui/winsys/qt/sjis.h"

namespace winsys::qt {
namespace {

// Flips red, green and blue and leaves alpha alone: 0xFF102030 becomes 0xFFEFDFCF, and a second
// pass brings it back.
constexpr QRgb kInvert = 0x00FFFFFF;

// The dots of a focus frame: every other pixel of the rectangle's edge.
template <class F>
void ForEachFocusDot(const QRect& r, F&& dot) {
    if (r.isEmpty()) return;
    const int x0 = r.left(), x1 = r.right(), y0 = r.top(), y1 = r.bottom();
    // Parity of x + y picks the dots. A rectangle at 0,0 of 4 by 3 pixels gets x = 0 and 2 on its
    // top and bottom rows, and the single side dot (3,1).
    for (int x = x0; x <= x1; ++x) {
        if (((x + y0) & 1) == 0) dot(x, y0);
        // No dot may be visited twice, since a second inversion would erase it: hence this test
        // for a height of one pixel, the one for width below, and sides that leave out the
        // corners.
        if (y1 != y0 && ((x + y1) & 1) == 0) dot(x, y1);
    }
    for (int y = y0 + 1; y < y1; ++y) {
        if (((x0 + y) & 1) == 0) dot(x0, y);
        if (x1 != x0 && ((x1 + y) & 1) == 0) dot(x1, y);
    }
}

}  // namespace

// The midpoint of each channel, rounded down: black on white gives 127.
QColor FaintColor(QColor text, QColor background) {
    return QColor((text.red() + background.red()) / 2, (text.green() + background.green()) / 2,
                  (text.blue() + background.blue()) / 2);
}

void DrawTextLines(QPainter& painter, std::string_view text, const QRect& r, uint32_t format, QColor mark) {
    if (r.isEmpty()) return;
    QString unicode = ToUnicode(text);
    // Pairs go first; otherwise the lone '\r' rule would turn each "\r\n" into two line breaks.
    unicode.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    unicode.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (format & DT_SINGLELINE) unicode.replace(QLatin1Char('\n'), QChar(kLineBreakMark));
    const QStringList lines = unicode.split(QLatin1Char('\n'));
    const QFontMetrics metrics = painter.fontMetrics();
    painter.save();
    painter.setClipRect(r, Qt::IntersectClip);
    const QPen pen = painter.pen();
    int baseline = r.top() + metrics.ascent();
    for (const QString& whole : lines) {
        // Stops at the first line whose top lies below the rectangle; a line that is partly inside
        // is still drawn and clipped.
        if (baseline - metrics.ascent() >= r.bottom() + 1) break;
        // Whole characters (and whole clusters of them) only: the cut never
        // shows part of a glyph.
        const QString line =
            (format & DT_END_ELLIPSIS) ? metrics.elidedText(whole, Qt::ElideRight, r.width()) : whole;
        // The marks in their own colour, the text between them in the pen's.
        int x = r.left();
        qsizetype start = 0;
        // Each round draws the text up to the next mark, then the mark. With a mark at the very
        // end, start equals the size, the last piece is empty and the loop ends.
        while (start <= line.size()) {
            qsizetype end = line.indexOf(QChar(kLineBreakMark), start);
            if (end < 0) end = line.size();
            const QString piece = line.mid(start, end - start);
            if (!piece.isEmpty()) {
                painter.setPen(pen);
                painter.drawText(QPoint(x, baseline), piece);
                x += metrics.horizontalAdvance(piece);
            }
            if (end == line.size()) break;
            painter.setPen(mark);
            const QString sign{QChar(kLineBreakMark)};
            painter.drawText(QPoint(x, baseline), sign);
            x += metrics.horizontalAdvance(sign);
            start = end + 1;
        }
        baseline += metrics.lineSpacing();
    }
    painter.restore();
}

// ------------------------------------------------------------ image

ImageSurface::ImageSurface(QImage& image, const QFont& font, QColor brush, QColor text)
    : image_(image), ratio_(image.devicePixelRatio()), font_(font), brush_(brush.rgb() | 0xFF000000u), text_(text) {}

QRect ImageSurface::DeviceRect(const QRect& r) const {
    if (ratio_ == 1.0) return r & image_.rect();
    const auto device = [this](int v) { return static_cast<int>(std::lround(v * ratio_)); };
    // Edges are rounded, not widths, so neighbours meet without gap or overlap: at ratio 1.5,
    // columns 0 and 1 become device pixels 0-1 and 2.
    const int left = device(r.left()), top = device(r.top());
    return QRect(left, top, device(r.left() + r.width()) - left, device(r.top() + r.height()) - top) & image_.rect();
}

QRect ImageSurface::LogicalBounds() const {
    // Rounded up so that a partial last pixel counts: 301 device pixels at ratio 1.5 give 201, and
    // DeviceRect cuts the excess off again.
    return QRect(0, 0, qCeil(image_.width() / ratio_), qCeil(image_.height() / ratio_));
}

void ImageSurface::FillRect(const Rect& r) {
    const QRect area = DeviceRect(ToQRect(r));
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // The cast needs an image format with one 32-bit QRgb per pixel. The clipped area keeps
        // row and columns inside the image, and an empty area runs no rounds.
        auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
        std::fill(row + area.left(), row + area.right() + 1, brush_);
    }
}

void ImageSurface::InvertRect(const Rect& r) {
    const QRect area = DeviceRect(ToQRect(r));
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) row[x] ^= kInvert;
    }
}

void ImageSurface::DrawFocusRect(const Rect& r) {
    // Each dot is the device pixels of one pixel of the rectangle's edge.
    ForEachFocusDot(ToQRect(r), [&](int x, int y) {
        const QRect dot = DeviceRect(QRect(x, y, 1, 1));
        for (int dy = dot.top(); dy <= dot.bottom(); ++dy) {
            auto* row = reinterpret_cast<QRgb*>(image_.scanLine(dy));
            for (int dx = dot.left(); dx <= dot.right(); ++dx) row[dx] ^= kInvert;
        }
    });
}

void ImageSurface::DrawText(std::string_view text, const Rect& r, uint32_t format) {
    QPainter painter(&image_);
    painter.setFont(font_);
    painter.setPen(text_);
    // The painter works in logical units, hence LogicalBounds. Clipping the rectangle first also
    // makes an ellipsis fall at the image's edge when the rectangle reaches beyond it.
    DrawTextLines(painter, text, ToQRect(r) & LogicalBounds(), format, FaintColor(text_, QColor(brush_)));
}

void ImageSurface::EraseIconBackground() {
    const QRect all = LogicalBounds();
    FillRect({0, 0, all.width(), all.height()});
}

void ImageSurface::DrawIcon(int x, int y, Icon icon) {
    const QIcon image = IconFor(icon);
    if (image.isNull()) return;
    QPainter painter(&image_);
    painter.drawPixmap(x, y, image.pixmap(kIconSize, kIconSize));
}

// ---------------------------------------------------------- painter

PainterSurface::PainterSurface(QPainter& painter, QRect bounds, QColor brush, QColor text)
    : painter_(painter), bounds_(bounds), brush_(brush), text_(text) {}

void PainterSurface::FillRect(const Rect& r) { painter_.fillRect(ToQRect(r), brush_); }

void PainterSurface::InvertRect(const Rect& r) {
    painter_.save();
    // This mode inverts what is already there and ignores the source colour, so the black below
    // has no effect on the result.
    painter_.setCompositionMode(QPainter::RasterOp_NotDestination);
    painter_.fillRect(ToQRect(r), Qt::black);
    painter_.restore();
}

void PainterSurface::DrawFocusRect(const Rect& r) {
    painter_.save();
    painter_.setCompositionMode(QPainter::RasterOp_NotDestination);
    painter_.setPen(Qt::black);
    ForEachFocusDot(ToQRect(r), [&](int x, int y) { painter_.drawPoint(x, y); });
    painter_.restore();
}

// Uses the font already set on the painter, while ImageSurface sets its own.
void PainterSurface::DrawText(std::string_view text, const Rect& r, uint32_t format) {
    painter_.save();
    painter_.setPen(text_);
    DrawTextLines(painter_, text, ToQRect(r), format, FaintColor(text_, brush_));
    painter_.restore();
}

void PainterSurface::EraseIconBackground() { painter_.fillRect(bounds_, brush_); }

void PainterSurface::DrawIcon(int x, int y, Icon icon) {
    const QIcon image = IconFor(icon);
    if (!image.isNull()) painter_.drawPixmap(x, y, image.pixmap(kIconSize, kIconSize));
}

}  // namespace winsys::qt
