#include "bench/collection.h"

#include <cstring>
#include <string_view>

namespace bench {
namespace {

// A small deterministic generator, so that every run writes the same file.
class Lcg {
public:
    explicit Lcg(uint64_t seed) : state_(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
    uint32_t next() {
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(state_ >> 33);
    }
    uint32_t below(uint32_t n) { return next() % n; }

private:
    uint64_t state_;
};

// Shift_JIS pieces that words are built from: kana, a few kanji pairs,
// punctuation and plain ASCII.
constexpr std::string_view kPieces[] = {
    "\x82\xa0\x82\xa2\x82\xb3\x82\xc2",  // aisatsu (hiragana)
    "\x8f\x5a\x8f\x8a",                  // address
    "\x93\x64\x98\x62",                  // telephone
    "\x83\x81\x83\x82",                  // memo (katakana)
    "\x92\x50\x8c\xea",                  // word
    "\x82\xa8\x90\xa2\x98\x62\x82\xc9\x82\xc8\x82\xc1\x82\xc4\x82\xa8\x82\xe8\x82\xdc\x82\xb7",
    "\x82\xe6\x82\xeb\x82\xb5\x82\xad\x82\xa8\x8a\xe8\x82\xa2\x82\xb5\x82\xdc\x82\xb7",
    "\x81\x42",                          // ideographic full stop
    "\x81\x41",                          // ideographic comma
    " ",
    "2024-05-17",
    "03-1234-5678",
    "info@example.jp",
    "Tokyo",
    "\x83\x65\x83\x93\x83\x76\x83\x8c\x81\x5b\x83\x67",  // template (katakana)
};

// Appends pieces until the text would pass `limit` bytes, aiming at about
// `target` bytes.
void fill(char* field, int32_t size, Lcg& rng, int32_t target) {
    std::string text;
    const auto limit = static_cast<size_t>(size - 1);
    while (text.size() < static_cast<size_t>(target)) {
        const std::string_view piece = kPieces[rng.below(std::size(kPieces))];
        if (text.size() + piece.size() > limit) break;
        text.append(piece);
    }
    set_field(field, size, text);
}

}  // namespace

CategoryRecord sample_category(int32_t id) {
    CategoryRecord record{};
    record.id = id;
    // "bunrui" (category) and its number.
    set_field(record.name, kNameSize, "\x95\xaa\x97\xde " + std::to_string(id));
    return record;
}

WordRecord sample_word(int32_t id, int32_t index) {
    Lcg rng(static_cast<uint64_t>(id) * 1000003ULL + static_cast<uint64_t>(index));
    WordRecord record{};
    fill(record.title, kNameSize, rng, 6 + static_cast<int32_t>(rng.below(34)));
    fill(record.body, kBodySize, rng, 16 + static_cast<int32_t>(rng.below(100)));
    return record;
}

int32_t write_collection(const std::string& path, int32_t categories, int32_t words, Layout layout) {
    if (categories < 0 || words < 0) return VEK_EINVAL;
    VekHandle handle{};
    int32_t rc = vek_create(path.c_str(), &handle);
    if (rc != VEK_OK) return rc;

    auto add_category = [&](int32_t id) {
        uint8_t bytes[kCategoryRecordSize];
        encode_category(sample_category(id), bytes);
        return vek_insert(&handle, kCategoryGroup, kCategoryRecordSize, bytes);
    };
    auto add_word = [&](int32_t id, int32_t index) {
        const WordRecord word = sample_word(id, index);
        return vek_insert(&handle, id, kWordRecordSize, &word);
    };

    if (layout == Layout::interleaved) {
        for (int32_t c = 1; c <= categories && rc == VEK_OK; ++c) rc = add_category(c);
        for (int32_t w = 0; w < words && rc == VEK_OK; ++w)
            for (int32_t c = 1; c <= categories && rc == VEK_OK; ++c) rc = add_word(c, w);
    } else {
        for (int32_t c = 1; c <= categories && rc == VEK_OK; ++c) {
            rc = add_category(c);
            for (int32_t w = 0; w < words && rc == VEK_OK; ++w) rc = add_word(c, w);
        }
    }
    const int32_t closed = vek_close(&handle);
    if (rc == VEK_OK && closed != 0) rc = VEK_EIO;
    return rc;
}

bool parse_layout(const std::string& text, Layout* out) {
    if (text == "interleaved") {
        *out = Layout::interleaved;
        return true;
    }
    if (text == "sequential") {
        *out = Layout::sequential;
        return true;
    }
    return false;
}

const char* layout_name(Layout layout) { return layout == Layout::interleaved ? "interleaved" : "sequential"; }

}  // namespace bench
