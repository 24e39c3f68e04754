#include "bench/collection.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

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

namespace {

void put32(uint8_t* p, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
}

// One node to be written: its group, its record's index (the category id
// in group 0, the word's position in a word group) and where it lands.
struct Slot {
    int32_t key;
    int32_t index;
    int64_t offset = 0;
};

// The nodes in file order.
std::vector<Slot> file_order(int32_t categories, int32_t words, Layout layout) {
    std::vector<Slot> slots;
    slots.reserve(static_cast<size_t>(categories) * (static_cast<size_t>(words) + 1));
    if (layout == Layout::sequential) {
        for (int32_t c = 1; c <= categories; ++c) {
            slots.push_back({kCategoryGroup, c});
            for (int32_t w = 0; w < words; ++w) slots.push_back({c, w});
        }
        return slots;
    }
    for (int32_t c = 1; c <= categories; ++c) slots.push_back({kCategoryGroup, c});
    for (int32_t w = 0; w < words; ++w)
        for (int32_t c = 1; c <= categories; ++c) slots.push_back({c, w});
    if (layout == Layout::spread) {
        Lcg rng(20240517);
        const auto first = static_cast<size_t>(categories);
        for (size_t i = slots.size(); i > first + 1; --i) {
            const size_t j = first + rng.below(static_cast<uint32_t>(i - first));
            std::swap(slots[i - 1], slots[j]);
        }
    }
    return slots;
}

}  // namespace

int32_t write_collection(const std::string& path, int32_t categories, int32_t words, Layout layout) {
    if (categories < 0 || words < 0) return VEK_EINVAL;
    std::vector<Slot> slots = file_order(categories, words, layout);

    // Where every node lands, and where each group's nodes are in chain
    // order (group 0 by id, word groups by position).
    int64_t end = VEK_ANCHOR_OFFSET + VEK_NODE_SIZE;
    std::vector<std::vector<int32_t>> chains(static_cast<size_t>(categories) + 1);
    chains[0].resize(static_cast<size_t>(categories));
    for (int32_t c = 1; c <= categories; ++c) chains[static_cast<size_t>(c)].resize(static_cast<size_t>(words));
    for (Slot& slot : slots) {
        slot.offset = end;
        const bool category = slot.key == kCategoryGroup;
        end += VEK_NODE_SIZE + (category ? kCategoryRecordSize : kWordRecordSize);
        if (end > INT32_MAX) return VEK_EINVAL;
        const size_t at = static_cast<size_t>(category ? slot.index - 1 : slot.index);
        chains[static_cast<size_t>(slot.key)][at] = static_cast<int32_t>(slot.offset);
    }

    std::vector<uint8_t> bytes(static_cast<size_t>(end), 0);
    bytes[0] = 'V';
    bytes[1] = 'E';
    bytes[2] = 'K';
    bytes[4] = 1;
    auto header = [&](int64_t at, int32_t key, int32_t length) {
        uint8_t* p = bytes.data() + at;
        put32(p + 0, key);
        put32(p + 4, length);
        put32(p + 8, static_cast<int32_t>(at));
        for (int field = 12; field < 28; field += 4) put32(p + field, -1);
        return p;
    };
    header(VEK_ANCHOR_OFFSET, -1, 0);

    // The head chain: the anchor, group 0, then the word groups by id;
    // a category without words has no group.
    int32_t last_head = VEK_ANCHOR_OFFSET;
    for (size_t key = 0; key < chains.size(); ++key) {
        const std::vector<int32_t>& chain = chains[key];
        if (chain.empty()) continue;
        put32(bytes.data() + last_head + 24, chain.front());
        for (size_t i = 0; i < chain.size(); ++i) {
            const bool category = key == 0;
            uint8_t* p = header(chain[i], static_cast<int32_t>(key), category ? kCategoryRecordSize : kWordRecordSize);
            put32(p + 12, i == 0 ? -1 : chain[i - 1]);
            put32(p + 16, i + 1 < chain.size() ? chain[i + 1] : -1);
            if (i == 0) put32(p + 20, last_head);
            if (category) {
                encode_category(sample_category(static_cast<int32_t>(i) + 1), p + VEK_NODE_SIZE);
            } else {
                const WordRecord word = sample_word(static_cast<int32_t>(key), static_cast<int32_t>(i));
                std::memcpy(p + VEK_NODE_SIZE, &word, sizeof word);
            }
        }
        last_head = chain.front();
    }

    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return VEK_EINVAL;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const bool written = done == bytes.size();
    if (close(fd) != 0 || !written) {
        unlink(path.c_str());
        return VEK_EIO;
    }
    return VEK_OK;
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
    if (text == "spread") {
        *out = Layout::spread;
        return true;
    }
    return false;
}

const char* layout_name(Layout layout) {
    switch (layout) {
        case Layout::interleaved: return "interleaved";
        case Layout::sequential: return "sequential";
        case Layout::spread: return "spread";
    }
    return "";
}

}  // namespace bench
