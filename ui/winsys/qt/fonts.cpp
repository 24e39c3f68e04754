/*
 * Turns a requested face name and size into a usable font by trying ever looser matches against
 * the installed families, listed afresh on each call. The resulting font is then measured for the
 * base units that scale a layout. Units fit only the font they were measured from, so a changed
 * font needs new ones.
 */
#include "ui/winsys/qt/fonts.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

namespace winsys::qt {
namespace {

bool Installed(const QStringList& families, const QString& family) {
    return families.contains(family, Qt::CaseInsensitive);
}

QString ResolveFamily(const QString& face) {
    const QStringList families = QFontDatabase::families();
    if (!face.isEmpty() && Installed(families, face)) return face;
    // The same face under its Latin name, then faces drawn to its metrics.
    static const char* const kCompatible[] = {
        "MS PGothic", "IPAPGothic", "IPA Pゴシック", "VL PGothic", "TakaoPGothic",
    };
    for (const char* name : kCompatible) {
        const QString family = QString::fromUtf8(name);
        if (Installed(families, family)) return family;
    }
    // Any sans-serif face that writes Japanese.
    for (const QString& family : QFontDatabase::families(QFontDatabase::Japanese)) {
        // Judged by name alone, so fixed-width faces drop out too; the first family left wins.
        const bool serif = family.contains(QLatin1String("Mincho"), Qt::CaseInsensitive) ||
                           family.contains(QString::fromUtf8("明朝")) ||
                           family.contains(QLatin1String("Serif"), Qt::CaseInsensitive) ||
                           family.contains(QLatin1String("Mono"), Qt::CaseInsensitive);
        if (!serif) return family;
    }
    return {};
}

}  // namespace

QFont DialogFont(const QString& face, int point_size) {
    QFont font;
    const QString family = ResolveFamily(face);
    if (family.isEmpty()) {
        font.setStyleHint(QFont::SansSerif);
        font.setFamilies({QStringLiteral("Sans Serif")});
    } else {
        font.setFamilies({family});
    }
    // QFont accepts only sizes above zero, so 0 or less becomes 9.
    font.setPointSize(point_size > 0 ? point_size : 9);
    return font;
}

QFont DefaultDialogFont() { return DialogFont(QString::fromUtf8("ＭＳ Ｐゴシック"), 9); }

BaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    BaseUnits units;
    // 52 letters over 26 is twice the average width, so adding 1 and halving rounds to nearest:
    // 338 gives 13, then 7.
    units.cx = std::max(1, (letters / 26 + 1) / 2);
    units.cy = std::max(1, metrics.height());
    return units;
}

}  // namespace winsys::qt
