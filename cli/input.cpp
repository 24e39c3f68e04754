/*
 * Reads a descriptor to its end in blocks, checking the size limits before or just after each
 * block is added, so that memory stays bounded whatever the input. A read interrupted by a signal
 * is tried again rather than reported as a failure.
 */
#include "cli/input.h"

#include <cerrno>

#include <unistd.h>

namespace cli {

InputStatus read_input_text(int fd, size_t most, std::string* out) {
    out->clear();
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return InputStatus::Failed;
        if (got == 0) return InputStatus::Ok;
        const auto n = static_cast<size_t>(got);
        // Exactly `most` bytes are still accepted; one more gives TooLong.
        if (out->size() + n > most) {
            out->append(buffer, most - out->size());
            return InputStatus::TooLong;
        }
        out->append(buffer, n);
    }
}

ImportInput read_import_text(int fd, std::string* out, long* line) {
    out->clear();
    *line = 1;
    size_t line_start = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return ImportInput::Failed;
        if (got == 0) return ImportInput::Ok;
        const auto n = static_cast<size_t>(got);
        if (out->size() + n > kMostImport) return ImportInput::TooLarge;
        for (size_t i = 0; i < n; ++i) {
            if (buffer[i] != '\n') continue;
            // The block is not appended yet, so out->size() + i is the newline's offset in the
            // whole input. With 65536 bytes held, a line starting at 65530 and i = 4, the line is
            // 10 bytes long.
            if (out->size() + i - line_start > kMostImportLine) return ImportInput::LineTooLong;
            ++*line;
            line_start = out->size() + i + 1;
        }
        out->append(buffer, n);
        // Checks the unfinished line too, or input without a newline would be stopped only by the
        // total limit.
        if (out->size() - line_start > kMostImportLine) return ImportInput::LineTooLong;
    }
}

void drop_final_line_break(std::string* text) {
    if (text->ends_with("\r\n"))
        text->resize(text->size() - 2);
    else if (text->ends_with('\n'))
        text->pop_back();
}

}  // namespace cli
