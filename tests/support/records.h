// The disk bytes of a category or a word record, for building test files.
#ifndef PELUMO_TESTS_SUPPORT_RECORDS_H
#define PELUMO_TESTS_SUPPORT_RECORDS_H

#include <cstdint>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"

namespace testing_support {

inline std::vector<uint8_t> category_bytes(int32_t id, std::string_view name) {
    CategoryRecord record{};
    record.id = id;
    set_field(record.name, kNameSize, name);
    std::vector<uint8_t> out(kCategoryRecordSize);
    encode_category(record, out.data());
    return out;
}

inline std::vector<uint8_t> word_bytes(std::string_view title, std::string_view body) {
    WordRecord word{};
    set_field(word.title, kNameSize, title);
    set_field(word.body, kBodySize, body);
    const auto* p = reinterpret_cast<const uint8_t*>(&word);
    return {p, p + sizeof word};
}

}  // namespace testing_support

#endif
