// Desktop text and the stored code page 932 (Shift_JIS) bytes.
//
// PELUMO stores its texts as code page 932 bytes; the desktop hands it
// Unicode. Every conversion between the two goes through this header, so
// that the window and the command line store, show and copy the same
// characters. Text on the Unicode side is UTF-8 in std::string; nothing here
// needs a toolkit. The functions keep no state between calls and may be
// called from any thread.
//
// The rules, in the order encode applies them:
//
// 1. The text is normalized to NFC, so that が typed as か followed by the
//    combining mark U+3099 is stored as the one character が. Where the
//    normalized form of a stretch cannot be stored but the stretch as it
//    came can (the Angstrom sign Å, U+212B, becomes U+00C5, which code
//    page 932 lacks), the stretch is kept as it came.
// 2. Line breaks (CR LF, LF, CR, U+0085, U+2028, U+2029) and tabs: in a
//    one-line field (a category name, a word title) each becomes one space
//    and the result says so; in a body each line break is stored as the two
//    bytes CR LF and a tab stays a tab.
// 3. ¥ (U+00A5) and ‾ (U+203E) are stored as the full-width ￥ (U+FFE5) and
//    ￣ (U+FFE3): code page 932 would otherwise store them as the bytes of
//    the backslash and the tilde, and they would come back as those. The
//    result says so, for each of the two.
// 4. Every other character is stored as its code page 932 form (glibc's
//    iconv "CP932", which also holds the NEC and IBM extensions, 髙 among
//    them). A few characters share their bytes with a look-alike and come
//    back as it: 〜 as ～, − as －, ‖ as ∥, ¢ £ ¬ as ￠ ￡ ￢, — as ―.
// 5. A character that code page 932 cannot hold (an emoji, é, U+00A0), a
//    control character other than the line breaks and the tab, and U+FFFD
//    are refused: left out, and named in the result.
// 6. The limit counts stored bytes. Characters are taken in order; the
//    first that does not fit whole ends the text, so that a double-byte
//    character is never split and what is kept reads as it came.
//
// Cutting stored bytes to a field's size is sjis::fit (text/sjis.h).
//
// decode turns stored bytes back into UTF-8 the same way for the list, the
// clipboard and the edit fields: what the list shows for a stored byte is
// what a copy puts on the clipboard.
#ifndef PELUMO_TEXT_CP932_H
#define PELUMO_TEXT_CP932_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cp932 {

// Where a text goes: a one-line field (category name, word title) or a
// word body.
enum class Field { Line, Body };

inline constexpr size_t kNoLimit = static_cast<size_t>(-1);

struct Encoded {
    std::string bytes;                  // the code page 932 bytes taken
    std::vector<std::string> refused;   // characters left out (UTF-8), each once, in order of appearance
    bool cut = false;                   // the limit ended the text before its end
    bool spaced = false;                // a line break or tab became a space (one-line field)
    bool widened_yen = false;           // ¥ was stored as its full-width form ￥
    bool widened_overline = false;      // ‾ was stored as its full-width form ￣
    bool widened() const { return widened_yen || widened_overline; }
    bool nothing_taken = false;         // the text held something, but no byte of it was taken
};

// Normalizes UTF-8 text to NFC. A byte sequence that is not UTF-8 becomes
// U+FFFD.
std::string normalize(std::string_view utf8);

// Turns desktop text (UTF-8) into the bytes to store, by the rules above,
// taking at most `limit` bytes.
Encoded encode(std::string_view utf8, Field field, size_t limit = kNoLimit);

// Stored bytes back to UTF-8. Each byte that does not start a valid code
// page 932 character becomes U+FFFD, and decoding goes on with the next
// byte. CR LF stays CR LF.
std::string decode(std::string_view bytes);

// The offset of the first byte of `utf8` that does not start a well-formed
// UTF-8 sequence (overlong, surrogate, beyond U+10FFFF, cut off), or npos
// when all of it is well-formed.
size_t invalid_utf8_at(std::string_view utf8);

// Whether the first character of `utf8` joins what stands before it when
// normalized (a combining mark such as U+3099): an edit that inserts such
// text normalizes it together with the character before the insertion.
bool joins_previous(std::string_view utf8);

// The refused characters for a message: each in 「」; a character that
// shows nothing by itself (a space, a control character, a combining mark,
// a format character) as its code point, 「U+00A0」.
std::string quote(const std::vector<std::string>& refused);

// The message for what encode did to a text that a person typed, pasted or
// dropped, in Japanese, UTF-8; "" when it took the text as it came (the
// code page 932 twins of rule 4 need no word). One sentence per line, in
// this order: the refusal (or, when nothing was taken, that the text was
// refused whole), ¥ or ‾ (naming only those that were in the text), line
// breaks and tabs, the limit.
std::string message(const Encoded& encoded);

}  // namespace cp932

#endif
