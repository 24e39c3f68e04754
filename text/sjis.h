// Byte-level facts of Shift_JIS (code page 932) that limits need: where a
// double-byte character starts, so that a cut never splits one. Every
// count of stored bytes in the program (fields, edits, the command line's
// fields) asks these.
#ifndef PELUMO_TEXT_SJIS_H
#define PELUMO_TEXT_SJIS_H

#include <cstddef>
#include <string_view>

namespace sjis {

// A lead byte starts a double-byte character; the byte after it belongs to
// the same character.
constexpr bool is_lead_byte(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The bytes of the character that starts at `at` (below text.size()): 2 for
// a lead byte with a byte after it, 1 otherwise (a lead byte that ends the
// text stands alone).
constexpr size_t char_width(std::string_view text, size_t at) {
    return is_lead_byte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
}

// The length of the longest prefix of `text` that is at most `limit` bytes
// and does not end in the middle of a double-byte character.
constexpr size_t fit(std::string_view text, size_t limit) {
    size_t i = 0;
    while (i < text.size()) {
        const size_t width = char_width(text, i);
        if (i + width > limit) break;
        i += width;
    }
    return i;
}

}  // namespace sjis

#endif
