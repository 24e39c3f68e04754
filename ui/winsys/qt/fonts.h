// The dialog font and dialog units.
#ifndef PELUMO_UI_WINSYS_QT_FONTS_H
#define PELUMO_UI_WINSYS_QT_FONTS_H

#include <QFont>
#include <QRect>
#include <QString>

namespace winsys::qt {

// The face a dialog asks for when installed, else a Japanese P Gothic with
// the same metrics, else the desktop's Japanese sans-serif face.
QFont DialogFont(const QString& face, int point_size);

// The font of the program's templates ("ＭＳ Ｐゴシック", 9 points).
QFont DefaultDialogFont();

// Dialog base units of a font: the average width of the Latin letters and
// the character height. A dialog unit is a quarter of the one horizontally
// and an eighth of the other vertically.
struct BaseUnits {
    // The base units of the reference dialog font, 9-point P Gothic at 96
    // dots per inch: positions the program gives in pixels were laid out
    // for it.
    static constexpr int kReferenceCx = 7;
    static constexpr int kReferenceCy = 13;

    int cx = 1;
    int cy = 1;

    int X(int dlu) const { return Scale(dlu, cx, 4); }
    int Y(int dlu) const { return Scale(dlu, cy, 8); }
    QRect Map(int x, int y, int w, int h) const { return QRect(X(x), Y(y), X(w), Y(h)); }

    // Pixels laid out for the reference font, in pixels of this font.
    int DesignX(int px) const { return Scale(px, cx, kReferenceCx); }
    int DesignY(int px) const { return Scale(px, cy, kReferenceCy); }

private:
    // Rounded a * b / c.
    static int Scale(int a, int b, int c) {
        const long long p = static_cast<long long>(a) * b;
        return static_cast<int>(p >= 0 ? (p + c / 2) / c : (p - c / 2) / c);
    }
};

BaseUnits BaseUnitsOf(const QFont& font);

}  // namespace winsys::qt

#endif
