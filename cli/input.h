// Text that pelumo-cli takes from standard input: a body given as "-", a
// line of `list --all` that names a word.
#ifndef PELUMO_CLI_INPUT_H
#define PELUMO_CLI_INPUT_H

#include <cstddef>
#include <string>

namespace cli {

// Far more than any field can take (a body is at most 127 bytes in
// Shift_JIS, at most a few times that in UTF-8, escaped or not), so that
// only input that cannot be meant as one text is refused, and a command fed
// a large file by mistake stops reading.
inline constexpr size_t kMostInput = 64 * 1024;

enum class InputStatus {
    Ok,
    TooLong,  // more than `most` bytes; `out` holds the first `most`
    Failed,   // reading failed
};

// Reads the descriptor `fd` (standard input: 0) to its end, at most `most`
// bytes. A read error is told apart from the end of the input.
InputStatus read_input_text(int fd, size_t most, std::string* out);

// What an import reads: more than any export of a full data file needs per
// line (a line holds one category or one word, every character escaped at
// its longest), and a whole file within what a person's collection can
// hold, so that an endless stream or a file that is not an export is
// refused before it fills the memory.
inline constexpr size_t kMostImportLine = 16 * 1024;
inline constexpr size_t kMostImport = 128 * 1024 * 1024;

enum class ImportInput {
    Ok,
    LineTooLong,  // a line is longer than kMostImportLine; *line says which
    TooLarge,     // more than kMostImport bytes
    Failed,       // reading failed (errno says why)
};

// Reads an import file from `fd` to its end, refusing at once a line or a
// whole that is longer than an import can be.
ImportInput read_import_text(int fd, std::string* out, long* line);

// Drops the one line break (LF, or CR LF) that ends the last line of a file
// or of echo's output, if there is one.
void drop_final_line_break(std::string* text);

}  // namespace cli

#endif
