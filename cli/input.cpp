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
        if (out->size() + n > most) {
            out->append(buffer, most - out->size());
            return InputStatus::TooLong;
        }
        out->append(buffer, n);
    }
}

void drop_final_line_break(std::string* text) {
    if (text->ends_with("\r\n"))
        text->resize(text->size() - 2);
    else if (text->ends_with('\n'))
        text->pop_back();
}

}  // namespace cli
