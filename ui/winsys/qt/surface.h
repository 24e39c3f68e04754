// Drawing surfaces handed to the dialogs.
#ifndef PELUMO_UI_WINSYS_QT_SURFACE_H
#define PELUMO_UI_WINSYS_QT_SURFACE_H

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRect>

#include "ui/winsys/winsys.h"

namespace winsys::qt {

inline QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.width(), r.height()); }

// Draws into an RGB32 image, pixel by pixel where the operation is an
// exclusive or, so that inverting or framing twice restores the pixels
// exactly. Used for the backing image of an owner-drawn list. Rectangles
// are in the image's device-independent pixels; an image with a device
// pixel ratio gets each of them as the device pixels it covers.
class ImageSurface final : public Surface {
public:
    ImageSurface(QImage& image, const QFont& font, QColor brush, QColor text);

    void FillRect(const Rect& r) override;
    void InvertRect(const Rect& r) override;
    void DrawFocusRect(const Rect& r) override;
    void DrawText(std::string_view text, const Rect& r, uint32_t format) override;
    void EraseIconBackground() override;
    void DrawIcon(int x, int y, Icon icon) override;

private:
    // The device pixels that a rectangle covers, within the image.
    QRect DeviceRect(const QRect& r) const;
    QRect LogicalBounds() const;

    QImage& image_;
    qreal ratio_;
    QFont font_;
    QRgb brush_;
    QColor text_;
};

// Draws on a widget during its paint event.
class PainterSurface final : public Surface {
public:
    PainterSurface(QPainter& painter, QRect bounds, QColor brush, QColor text);

    void FillRect(const Rect& r) override;
    void InvertRect(const Rect& r) override;
    void DrawFocusRect(const Rect& r) override;
    void DrawText(std::string_view text, const Rect& r, uint32_t format) override;
    void EraseIconBackground() override;
    void DrawIcon(int x, int y, Icon icon) override;

private:
    QPainter& painter_;
    QRect bounds_;
    QColor brush_;
    QColor text_;
};

// Draws Shift_JIS text from the top left of `r`, clipped to `r`, never
// wrapped, in the painter's pen: with `format` 0 a new line at each line
// break in the text (CR LF, LF or CR); with DT_SINGLELINE one line, each
// line break drawn as kLineBreakMark in `mark` (a fainter colour); with
// DT_END_ELLIPSIS a line too wide for `r` ends in "…" after its last whole
// character that leaves room for it.
void DrawTextLines(QPainter& painter, std::string_view text, const QRect& r, uint32_t format, QColor mark);

// What a line break looks like in one-line text: a character that code
// page 932 cannot hold, so that no stored text shows the same.
inline constexpr char16_t kLineBreakMark = u'\u21B5';  // ↵

// A colour between the text and the background, for marks that are not
// part of the text.
QColor FaintColor(QColor text, QColor background);

}  // namespace winsys::qt

#endif
