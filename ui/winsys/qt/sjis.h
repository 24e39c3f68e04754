// Stored code page 932 bytes as Qt strings. The rules live in text/cp932.h;
// these only carry their UTF-8 across to QString and back.
#ifndef PELUMO_UI_WINSYS_QT_SJIS_H
#define PELUMO_UI_WINSYS_QT_SJIS_H

#include <QString>
#include <string>
#include <string_view>

#include "text/cp932.h"

namespace winsys::qt {

// Stored bytes as they show: each bad byte becomes U+FFFD.
inline QString ToUnicode(std::string_view bytes) {
    const std::string utf8 = cp932::decode(bytes);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// Desktop text into stored bytes for `field`, by the rules of text/cp932.h.
inline cp932::Encoded Encode(QStringView text, cp932::Field field, size_t limit = cp932::kNoLimit) {
    const QByteArray utf8 = text.toUtf8();
    return cp932::encode(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), field, limit);
}

}  // namespace winsys::qt

#endif
