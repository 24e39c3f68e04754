// Category and word records and their disk bytes, for building test files.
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

// A word record of stored bytes, each field cut as set_field cuts it.
inline WordRecord word_record(std::string_view title, std::string_view body) {
    WordRecord word{};
    set_field(word.title, kNameSize, title);
    set_field(word.body, kBodySize, body);
    return word;
}

inline std::vector<uint8_t> word_bytes(std::string_view title, std::string_view body) {
    const WordRecord word = word_record(title, body);
    const auto* p = reinterpret_cast<const uint8_t*>(&word);
    return {p, p + sizeof word};
}

}  // namespace testing_support

#endif
