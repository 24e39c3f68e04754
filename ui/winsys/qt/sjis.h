// Shift_JIS (code page 932) to Unicode and back. The rest of the program
// keeps its text as Shift_JIS bytes; this is the one place where they meet
// Qt's strings.
#ifndef PELUMO_UI_WINSYS_QT_SJIS_H
#define PELUMO_UI_WINSYS_QT_SJIS_H

#include <QString>
#include <string>
#include <string_view>

namespace winsys::qt {

// Decodes Shift_JIS bytes. A byte sequence that is not valid Shift_JIS
// becomes U+FFFD (one per bad byte) and decoding goes on after it.
QString ToUnicode(std::string_view bytes);

// Encodes to Shift_JIS. A character the code page cannot hold becomes '?';
// returns the number of such characters (0 when the text converted whole).
int FromUnicode(QStringView text, std::string* out);

// Bytes that one character (a code point) takes in Shift_JIS: 1 or 2, or
// 0 when the code page cannot hold it.
int CharBytes(char32_t code_point);

// Length in bytes of the Shift_JIS character that starts with `lead`.
inline int SjisCharLength(unsigned char lead) {
    return ((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC)) ? 2 : 1;
}

// The longest prefix of `bytes` of at most `limit` bytes that does not end
// inside a double-byte character.
size_t SjisPrefix(std::string_view bytes, size_t limit);

}  // namespace winsys::qt

#endif
