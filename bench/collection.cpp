#include "bench/collection.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/bulk.h"
#include "store/vek_internal.h"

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

constexpr int64_t kWordNode = VEK_NODE_SIZE + kWordRecordSize;

// The categories, each with its words when `with_words` is set.
std::vector<collection::NewCategory> categories_of(int32_t categories, int32_t words, bool with_words) {
    std::vector<collection::NewCategory> out(static_cast<size_t>(categories));
    for (int32_t c = 1; c <= categories; ++c) {
        collection::NewCategory& category = out[static_cast<size_t>(c - 1)];
        category.id = c;
        category.name = std::string(field_text(sample_category(c).name, kNameSize));
        if (!with_words) continue;
        category.words.reserve(static_cast<size_t>(words));
        for (int32_t w = 0; w < words; ++w) category.words.push_back(sample_word(c, w));
    }
    return out;
}

// The word rounds of the interleaved layout: one append founds every group
// with its first word, then each word goes behind its group's tail, whose
// offset is known from the append before (appends go to the end).
int32_t append_interleaved(VekHandle* handle, int32_t categories, int32_t words) {
    if (categories == 0 || words == 0) return VEK_OK;
    std::vector<WordRecord> first;
    for (int32_t c = 1; c <= categories; ++c) first.push_back(sample_word(c, 0));
    std::vector<vek::Slice> slices;
    for (const WordRecord& w : first) slices.push_back({&w, kWordRecordSize});
    std::vector<vek::NewGroup> groups;
    for (int32_t c = 1; c <= categories; ++c) groups.push_back({c, 1, &slices[static_cast<size_t>(c - 1)]});
    const int64_t start = handle->size;
    int32_t rc = vek::append_groups(handle, categories, groups.data());
    if (rc != VEK_OK) return rc;
    std::vector<int32_t> tails;
    for (int32_t c = 0; c < categories; ++c) tails.push_back(static_cast<int32_t>(start + c * kWordNode));
    for (int32_t w = 1; w < words; ++w) {
        for (int32_t c = 1; c <= categories; ++c) {
            const WordRecord word = sample_word(c, w);
            int32_t& tail = tails[static_cast<size_t>(c - 1)];
            if ((rc = vek::append_after(handle, tail, c, kWordRecordSize, &word)) != VEK_OK) return rc;
            tail = static_cast<int32_t>(handle->size - kWordNode);
        }
    }
    return VEK_OK;
}

// One word node of the spread layout: its group and its place in it.
struct Slot {
    int32_t key;
    int32_t index;
};

// The word nodes in file order: a fixed shuffle of every word.
std::vector<Slot> spread_order(int32_t categories, int32_t words) {
    std::vector<Slot> slots;
    slots.reserve(static_cast<size_t>(categories) * static_cast<size_t>(words));
    for (int32_t w = 0; w < words; ++w)
        for (int32_t c = 1; c <= categories; ++c) slots.push_back({c, w});
    Lcg rng(20240517);
    for (size_t i = slots.size(); i > 1; --i) std::swap(slots[i - 1], slots[rng.below(static_cast<uint32_t>(i))]);
    return slots;
}

// The word groups of the spread layout, behind the category group: every
// word node is appended with its final links (they can be worked out
// beforehand, as every word node has the same size), then the new heads are
// made visible with one link write on the last head.
int32_t append_spread(VekHandle* handle, int32_t categories, int32_t words) {
    if (categories == 0 || words == 0) return VEK_OK;
    VekNode last_head;
    int32_t rc = vek_find(handle, kCategoryGroup);
    if (rc != VEK_OK) return rc;
    last_head = handle->current;
    const std::vector<Slot> slots = spread_order(categories, words);
    const int64_t start = handle->size;
    if (start + static_cast<int64_t>(slots.size()) * kWordNode > INT32_MAX) return VEK_EINVAL;
    // chains[c - 1][i]: the offset of word i of category c.
    std::vector<std::vector<int32_t>> chains(static_cast<size_t>(categories),
                                             std::vector<int32_t>(static_cast<size_t>(words)));
    for (size_t j = 0; j < slots.size(); ++j)
        chains[static_cast<size_t>(slots[j].key - 1)][static_cast<size_t>(slots[j].index)] =
            static_cast<int32_t>(start + static_cast<int64_t>(j) * kWordNode);
    auto chain = [&](int32_t key) -> const std::vector<int32_t>& { return chains[static_cast<size_t>(key - 1)]; };
    for (const Slot& slot : slots) {
        const std::vector<int32_t>& links = chain(slot.key);
        const auto i = static_cast<size_t>(slot.index);
        VekNode node = vek::internal::fresh_node(slot.key, kWordRecordSize);
        node.group_prev = i == 0 ? -1 : links[i - 1];
        node.group_next = i + 1 < links.size() ? links[i + 1] : -1;
        if (i == 0) {
            node.head_prev = slot.key == 1 ? last_head.offset : chain(slot.key - 1).front();
            node.head_next = slot.key < categories ? chain(slot.key + 1).front() : -1;
        }
        const WordRecord word = sample_word(slot.key, slot.index);
        if ((rc = vek::internal::append_node(handle, &node, &word)) != VEK_OK) return rc;
        if (node.offset != links[i]) return VEK_EIO;
    }
    last_head.head_next = chain(1).front();
    if ((rc = vek::internal::write_node(handle, last_head)) != VEK_OK) return rc;
    return vek::internal::flush(handle);
}

}  // namespace

int32_t write_collection(const std::string& path, int32_t categories, int32_t words, Layout layout) {
    if (categories < 0 || words < 0) return VEK_EINVAL;
    const int64_t bytes = VEK_ANCHOR_OFFSET + VEK_NODE_SIZE +
                          static_cast<int64_t>(categories) * (VEK_NODE_SIZE + kCategoryRecordSize) +
                          static_cast<int64_t>(categories) * words * kWordNode;
    if (bytes > INT32_MAX) return VEK_EINVAL;
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return VEK_EINVAL;

    const bool added = layout == Layout::added;
    switch (collection::write_collection(path.c_str(), categories_of(categories, words, added))) {
        case collection::WriteResult::Ok: break;
        case collection::WriteResult::Exists:
        case collection::WriteResult::Invalid: return VEK_EINVAL;
        case collection::WriteResult::Failed: return VEK_EIO;
    }
    if (added) return VEK_OK;

    VekHandle handle{};
    int32_t rc = vek_open(path.c_str(), VEK_MODE_READWRITE, &handle);
    if (rc == VEK_OK) {
        rc = layout == Layout::interleaved ? append_interleaved(&handle, categories, words)
                                           : append_spread(&handle, categories, words);
    }
    if (vek_close(&handle) != 0 && rc == VEK_OK) rc = VEK_EIO;
    if (rc != VEK_OK) ::unlink(path.c_str());
    return rc == VEK_OK ? VEK_OK : VEK_EIO;
}

bool parse_layout(const std::string& text, Layout* out) {
    for (const Layout layout : {Layout::added, Layout::interleaved, Layout::spread}) {
        if (text == layout_name(layout)) {
            *out = layout;
            return true;
        }
    }
    return false;
}

const char* layout_name(Layout layout) {
    switch (layout) {
        case Layout::added: return "added";
        case Layout::interleaved: return "interleaved";
        case Layout::spread: return "spread";
    }
    return "";
}

}  // namespace bench
