// Stored field bytes and the text that pelumo-cli reads and writes.
//
// Text in and out is UTF-8, converted by the program's one set of rules
// (text/cp932.h). Stored bytes that the text cannot carry back as
// themselves (bytes that are not Shift_JIS, a line break stored some other
// way than CR LF, a tab in a title) travel as raw bytes, so that what is
// written out can be read back into the same bytes.
#ifndef PELUMO_CLI_FIELDS_H
#define PELUMO_CLI_FIELDS_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

// Where a text goes: a category name or word title (one line), or a body.
enum class Kind { Name, Title, Body };

// A piece of a field: UTF-8 text, or stored bytes taken as they are.
struct Piece {
    bool raw = false;
    std::string bytes;
};

// Appends `bytes` to the last piece when it is of the same kind (text or
// raw), as a new piece otherwise, so that pieces of one kind never follow
// one another.
void add_piece(std::vector<Piece>& out, bool raw, std::string_view bytes);

// The pieces of a stored field: text where decoding and encoding again give
// the stored bytes back, raw bytes elsewhere.
std::vector<Piece> from_field(std::string_view stored, Kind kind);

// The field as text only (raw bytes shown as U+FFFD), for JSON.
std::string field_text(std::string_view stored);

// Whether from_field gives one text piece (or none).
bool is_plain(const std::vector<Piece>& pieces);

struct FieldResult {
    std::string bytes;                 // what to store, when `problem` is empty
    std::string problem;               // why the text is refused
    std::vector<std::string> notices;  // what the rules changed (a line break became a space, ...)
};

// Turns pieces of input into the bytes of a field, refusing (never cutting)
// what breaks the field's limit, characters that code page 932 cannot hold,
// input that is not UTF-8 and zero bytes.
FieldResult to_field(const std::vector<Piece>& pieces, Kind kind);
FieldResult to_field(std::string_view utf8, Kind kind);

// The largest number of stored bytes of a field of this kind.
size_t limit_of(Kind kind);
// "category name", "title", "body", for messages.
const char* name_of(Kind kind);

}  // namespace cli

#endif
