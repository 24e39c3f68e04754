/*
 * Converts test texts between UTF-8 and code page 932 through iconv, in one call for the whole
 * text.
 */
#include "tests/support/sjis_text.h"

#include <iconv.h>

#include <stdexcept>

namespace testing_support {
namespace {

std::string convert(std::string_view in, const char* to, const char* from) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
    // Code page 932 to UTF-8 grows the most when one-byte katakana become three bytes each, so
    // four bytes per input byte always suffice.
    std::string out(in.size() * 4 + 4, '\0');
    char* src = const_cast<char*>(in.data());
    size_t src_left = in.size();
    char* dst = out.data();
    size_t dst_left = out.size();
    // The descriptor is closed before the result is checked, so the throw leaks nothing.
    const size_t rc = iconv(cd, &src, &src_left, &dst, &dst_left);
    iconv_close(cd);
    if (rc == static_cast<size_t>(-1)) throw std::runtime_error("text has no form in the target encoding");
    out.resize(out.size() - dst_left);
    return out;
}

}  // namespace

std::string sjis(std::string_view utf8_text) { return convert(utf8_text, "CP932", "UTF-8"); }
std::string utf8(std::string_view sjis_bytes) { return convert(sjis_bytes, "UTF-8", "CP932"); }

}  // namespace testing_support
