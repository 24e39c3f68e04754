// Readable test texts: UTF-8 in the test source, Shift_JIS bytes where the
// program sees them.
#ifndef PELUMO_TESTS_SUPPORT_SJIS_TEXT_H
#define PELUMO_TESTS_SUPPORT_SJIS_TEXT_H

#include <string>
#include <string_view>

namespace testing_support {

// Converts UTF-8 to Shift_JIS (code page 932); throws when a character has
// no Shift_JIS form.
std::string sjis(std::string_view utf8);
// And back, for messages of failing tests.
std::string utf8(std::string_view sjis_bytes);

}  // namespace testing_support

#endif
