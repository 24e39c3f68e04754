#include "ui/winsys/qt/surface.h"

#include <QFontMetrics>
#include <QList>
#include <QStringList>

#include "ui/winsys/qt/icons.h"
#include "ui/winsys/qt/sjis.h"

namespace winsys::qt {
namespace {

constexpr QRgb kInvert = 0x00FFFFFF;

// The dots of a focus frame: every other pixel of the rectangle's edge.
template <class F>
void ForEachFocusDot(const QRect& r, F&& dot) {
    if (r.isEmpty()) return;
    const int x0 = r.left(), x1 = r.right(), y0 = r.top(), y1 = r.bottom();
    for (int x = x0; x <= x1; ++x) {
        if (((x + y0) & 1) == 0) dot(x, y0);
        if (y1 != y0 && ((x + y1) & 1) == 0) dot(x, y1);
    }
    for (int y = y0 + 1; y < y1; ++y) {
        if (((x0 + y) & 1) == 0) dot(x0, y);
        if (x1 != x0 && ((x1 + y) & 1) == 0) dot(x1, y);
    }
}

}  // namespace

void DrawTextLines(QPainter& painter, std::string_view text, const QRect& r) {
    if (r.isEmpty()) return;
    QString unicode = ToUnicode(text);
    unicode.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    unicode.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    const QStringList lines = unicode.split(QLatin1Char('\n'));
    const QFontMetrics metrics(painter.font());
    painter.save();
    painter.setClipRect(r, Qt::IntersectClip);
    int baseline = r.top() + metrics.ascent();
    for (const QString& line : lines) {
        if (baseline - metrics.ascent() >= r.bottom() + 1) break;
        if (!line.isEmpty()) painter.drawText(QPoint(r.left(), baseline), line);
        baseline += metrics.lineSpacing();
    }
    painter.restore();
}

// ------------------------------------------------------------ image

ImageSurface::ImageSurface(QImage& image, const QFont& font, QColor brush, QColor text)
    : image_(image), font_(font), brush_(brush.rgb() | 0xFF000000u), text_(text) {}

void ImageSurface::FillRect(const Rect& r) {
    const QRect area = ToQRect(r) & image_.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
        std::fill(row + area.left(), row + area.right() + 1, brush_);
    }
}

void ImageSurface::InvertRect(const Rect& r) {
    const QRect area = ToQRect(r) & image_.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image_.scanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) row[x] ^= kInvert;
    }
}

void ImageSurface::DrawFocusRect(const Rect& r) {
    const QRect bounds = image_.rect();
    ForEachFocusDot(ToQRect(r), [&](int x, int y) {
        if (bounds.contains(x, y)) reinterpret_cast<QRgb*>(image_.scanLine(y))[x] ^= kInvert;
    });
}

void ImageSurface::DrawText(std::string_view text, const Rect& r, uint32_t) {
    QPainter painter(&image_);
    painter.setFont(font_);
    painter.setPen(text_);
    DrawTextLines(painter, text, ToQRect(r) & image_.rect());
}

void ImageSurface::EraseIconBackground() { FillRect({0, 0, image_.width(), image_.height()}); }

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

void PainterSurface::DrawText(std::string_view text, const Rect& r, uint32_t) {
    painter_.save();
    painter_.setPen(text_);
    DrawTextLines(painter_, text, ToQRect(r));
    painter_.restore();
}

void PainterSurface::EraseIconBackground() { painter_.fillRect(bounds_, brush_); }

void PainterSurface::DrawIcon(int x, int y, Icon icon) {
    const QIcon image = IconFor(icon);
    if (!image.isNull()) painter_.drawPixmap(x, y, image.pixmap(kIconSize, kIconSize));
}

}  // namespace winsys::qt
