/*
 * Converts a field between its pieces and the one-line form in which no tab or line break appears
 * as itself. Going out, text pieces get backslash escapes and raw pieces become \xHH, two digits a
 * byte. Coming back, one scan gathers text in a buffer and empties it before each raw byte, so the
 * pieces keep the order of the input. The two are not exact mirrors: CR LF is written as \n, which
 * is read back as a bare LF.
 */
#include "cli/escape.h"

namespace cli {
namespace {

constexpr char kHex[] = "0123456789abcdef";

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string escape(const std::vector<Piece>& pieces) {
    std::string out;
    for (const Piece& p : pieces) {
        if (p.raw) {
            for (char c : p.bytes) {
                // Where char is signed, a byte such as 0x83 is negative and would index before
                // kHex; unsigned, it gives 8 and 3.
                const auto u = static_cast<unsigned char>(c);
                out += "\\x";
                out += kHex[u >> 4];
                out += kHex[u & 15];
            }
            continue;
        }
        const std::string& s = p.bytes;
        for (size_t i = 0; i < s.size(); ++i) {
            switch (s[i]) {
                case '\\': out += "\\\\"; break;
                case '\t': out += "\\t"; break;
                case '\n': out += "\\n"; break;
                case '\r':
                    // Looks ahead within this piece only; the LF is skipped because \n already
                    // stands for both bytes.
                    if (i + 1 < s.size() && s[i + 1] == '\n') {
                        out += "\\n";
                        ++i;
                    } else {
                        out += "\\r";
                    }
                    break;
                default: out += s[i];
            }
        }
    }
    return out;
}

bool unescape(std::string_view s, std::vector<Piece>* out, std::string* problem) {
    out->clear();
    std::string text;
    auto flush_text = [&] {
        if (!text.empty()) add_piece(*out, false, text);
        text.clear();
    };
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\') {
            text += s[i];
            continue;
        }
        if (i + 1 >= s.size()) {
            *problem = "a backslash at the end of a field (write \\\\ for a backslash)";
            return false;
        }
        const char e = s[++i];
        switch (e) {
            case '\\': text += '\\'; break;
            case 't': text += '\t'; break;
            case 'n': text += '\n'; break;
            case 'r': text += '\r'; break;
            case 'x': {
                // A digit beyond the end counts as a bad one, so "\x8" at the end is refused.
                const int hi = i + 1 < s.size() ? hex_value(s[i + 1]) : -1;
                const int lo = i + 2 < s.size() ? hex_value(s[i + 2]) : -1;
                if (hi < 0 || lo < 0) {
                    *problem = "\\x must be followed by two hex digits";
                    return false;
                }
                // Text before the byte must go out first: a\x83b gives text, raw, text.
                flush_text();
                add_piece(*out, true, std::string(1, static_cast<char>(hi * 16 + lo)));
                i += 2;
                break;
            }
            default:
                *problem = std::string("unknown escape \\") + e + " (known: \\\\ \\t \\n \\r \\xHH)";
                return false;
        }
    }
    flush_text();
    return true;
}

}  // namespace cli
