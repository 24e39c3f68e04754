// Record layouts, text fields and the shared catalogue procedures, run on
// real "pelumo.vek" files in a temporary current directory.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <string>

#include "catalogue/catalogue.h"
#include "store/vek.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vek_builder.h"

using namespace testing_support;

namespace {

// A category record's 68 bytes, encoded by hand.
Bytes category(int32_t id, std::string_view name) {
    // The id takes bytes 0 to 3 and the name bytes 4 to 67. A shorter name leaves zeros behind it,
    // and one of 64 bytes or more is cut to 64 and so has no terminator.
    Bytes b(68, 0);
    put32(b, 0, id);
    std::memcpy(b.data() + 4, name.data(), std::min<size_t>(name.size(), 64));
    return b;
}

// Writes pelumo.vek with the categories in order, plus any other groups.
void save_store(const std::vector<Bytes>& categories, std::vector<GroupContents> more = {}) {
    // An empty list adds no category group at all, so a lookup of that group reports VEK_ENOTFOUND
    // instead of finding a group without records.
    std::vector<GroupContents> groups;
    if (!categories.empty()) groups.push_back({kCategoryGroup, categories});
    for (auto& g : more) groups.push_back(std::move(g));
    build_store(groups).save(kDataFileName);
}

// Collects the ids by stepping from the group's first record, which moves the handle's current
// record. A missing group gives an empty list, and the walk stops quietly at the first failed read
// or step, so a broken chain shows up as a list that is too short. The bound of 100 ids ends the
// loop if a bad relink makes the chain circular.
std::vector<int32_t> category_ids(VekHandle* h) {
    std::vector<int32_t> ids;
    if (vek_find(h, kCategoryGroup) != VEK_OK) return ids;
    do {
        CategoryRecord r;
        if (read_current_category(h, &r) != VEK_OK) break;
        ids.push_back(r.id);
    } while (vek_next(h) == VEK_OK && ids.size() < 100);
    return ids;
}

class Catalogue : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so each one gets its own directory and
    // none sees a data file saved by another.
    TempDir dir_;
};

TEST(Records, CategoryEncodesLittleEndianWithZeroFill) {
    CategoryRecord r;
    // The memcpy below brings no terminator with it, so the zeros after "abc" come from this
    // memset.
    std::memset(&r, 0, sizeof r);
    r.id = 0x01020304;
    std::memcpy(r.name, "abc", 3);
    uint8_t out[kCategoryRecordSize];
    encode_category(r, out);
    EXPECT_EQ(Bytes(out, out + 68), category(0x01020304, "abc"));
    const CategoryRecord back = decode_category(out, 68);
    EXPECT_EQ(back.id, 0x01020304);
    EXPECT_EQ(field_text(back.name, kNameSize), "abc");
}

TEST(Records, ShortRecordsReadZeroPaddedAndLongOnesCut) {
    // Exactly sized heap buffers, so that a read past the stored bytes
    // shows under AddressSanitizer.
    const Bytes full = category(-7, "name");
    // The lengths cut the record at its edges: nothing stored, inside the id, the id alone, two
    // name bytes, one byte short, and complete. With 3 bytes the id -7 (F9 FF FF FF) loses its top
    // byte, which reads as zero and gives 0x00FFFFF9.
    for (int32_t len : {0, 3, 4, 6, 67, 68}) {
        SCOPED_TRACE(len);
        auto stored = std::make_unique<uint8_t[]>(static_cast<size_t>(len) + (len == 0));
        std::memcpy(stored.get(), full.data(), static_cast<size_t>(len));
        const CategoryRecord r = decode_category(stored.get(), len);
        // The expected bytes are the stored prefix padded to 68 with zeros. Encoding the decoded
        // record again compares the id and the whole name field in one step.
        Bytes want(full.begin(), full.begin() + len);
        want.resize(68, 0);
        uint8_t got[68];
        encode_category(r, got);
        EXPECT_EQ(Bytes(got, got + 68), want);
    }
    // Title and body take 64 + 128 = 192 bytes, so the last 108 of the 300 are ignored and neither
    // field has a terminator.
    Bytes long_word(300, 'w');
    const WordRecord w = decode_word(long_word.data(), 300);
    EXPECT_EQ(field_text(w.title, kNameSize), std::string(64, 'w'));
    EXPECT_EQ(field_text(w.body, kBodySize), std::string(128, 'w'));
    // A 70-byte record fills the title and leaves 70 - 64 = 6 bytes for the body.
    auto short_word = std::make_unique<uint8_t[]>(70);
    std::memset(short_word.get(), 'x', 70);
    const WordRecord s = decode_word(short_word.get(), 70);
    EXPECT_EQ(field_text(s.title, kNameSize), std::string(64, 'x'));
    EXPECT_EQ(field_text(s.body, kBodySize), "xxxxxx");
}

TEST(Fields, TextWithoutTerminatorStaysInsideItsField) {
    // The buffer is exactly as long as the field, so a scan for a terminator that ran past byte 63
    // would leave the allocation.
    auto field = std::make_unique<char[]>(64);
    std::memset(field.get(), 'q', 64);
    EXPECT_EQ(field_text(field.get(), 64), std::string(64, 'q'));
    field[10] = 0;
    EXPECT_EQ(field_text(field.get(), 64), std::string(10, 'q'));
    field[0] = 0;
    EXPECT_EQ(field_text(field.get(), 64), "");
}

struct FitCase {
    const char* name;
    std::string text;
    int32_t size;
    size_t stored;  // bytes kept
};

// A field of `size` bytes holds at most size - 1 bytes of text, and a double-byte character is
// kept whole or dropped whole. After 62 single bytes a double-byte character would end at 64, past
// the limit of 63, so 62 bytes stay; after 61 it ends at 63 and fits.
TEST(Fields, SetFieldCutsAtTheLimitWithoutSplittingACharacter) {
    const std::string a62(62, 'a'), a61(61, 'a');
    const std::string hira = "\x82\xa0";  // one double-byte character
    // The trail byte 0x5C is also a backslash. A cut that judged a byte by its value alone could
    // take it for a character of its own and leave the lead byte stranded, so the text has to be
    // stepped through from its start.
    const std::string hyou = "\x95\x5c";  // trail byte in the ASCII range
    std::string dbl31, dbl32;
    for (int i = 0; i < 31; ++i) dbl31 += hira;
    dbl32 = dbl31 + hira;
    const std::vector<FitCase> cases = {
        {"empty", "", 64, 0},
        {"63 bytes", std::string(63, 'n'), 64, 63},
        {"64 bytes", std::string(64, 'n'), 64, 63},
        {"double-byte across the limit", a62 + hira, 64, 62},
        {"double-byte ending at the limit", a61 + hira, 64, 63},
        {"ASCII-range trail across the limit", a62 + hyou, 64, 62},
        {"ASCII-range trail at the limit", a61 + hyou + "z", 64, 63},
        {"31 double-byte and one more byte", dbl31 + "z", 64, 63},
        {"32 double-byte", dbl32, 64, 62},
        {"half-width katakana are single bytes", std::string(70, '\xb1'), 64, 63},
        {"a lead byte cut off by damage is kept", "ab\x82", 64, 3},
        {"a lead byte cut off by damage at the limit", a62 + "\x82", 64, 63},
        {"body: 127 bytes", std::string(127, 'b'), 128, 127},
        {"body: double-byte across the limit", std::string(126, 'b') + hira, 128, 126},
        {"body: all double-byte", dbl32 + dbl32 + dbl32, 128, 126},
    };
    for (const FitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The filler is not zero, so the zeros checked after the text must have been written by
        // set_field. The check covers the whole tail, not just one terminator, so nothing that was
        // in the buffer before can reach the disk.
        std::vector<char> field(static_cast<size_t>(c.size), '\xee');
        set_field(field.data(), c.size, c.text);
        EXPECT_EQ(field_text(field.data(), c.size), c.text.substr(0, c.stored));
        for (size_t i = c.stored; i < field.size(); ++i) ASSERT_EQ(field[i], 0) << "byte " << i;
    }
}

TEST_F(Catalogue, SixtyThreeByteNameKeepsItsTerminatorInTheLastByte) {
    VekHandle h{};
    ASSERT_EQ(vek_create(kDataFileName, &h), VEK_OK);
    CategoryRecord r;
    r.id = 1;
    // The record is not cleared beforehand; this is enough because set_field writes all 64 bytes
    // of the name and the id is set above.
    set_field(r.name, kNameSize, std::string(70, 'N'));
    uint8_t bytes[kCategoryRecordSize];
    encode_category(r, bytes);
    ASSERT_EQ(vek_insert(&h, kCategoryGroup, kCategoryRecordSize, bytes), VEK_OK);
    vek_close(&h);
    const Bytes disk = read_file(kDataFileName);
    // The insert adds a 36-byte node header and 68 bytes of data behind the first 548 bytes: 548 +
    // 36 + 68 = 652. The record therefore starts at 584, and its last byte, 584 + 67 = 651, is the
    // terminator and the end of the file.
    ASSERT_EQ(disk.size(), 652u);
    EXPECT_EQ(Bytes(disk.begin() + 584, disk.end()), category(1, std::string(63, 'N')));
    EXPECT_EQ(disk[584 + 67], 0);
}

TEST_F(Catalogue, StoredRecordsOfOtherLengthsAreRead) {
    // The three categories are a 6-byte record with id 9 and the name "ab", a full record whose 64
    // name bytes have no terminator, and a record without data.
    Bytes nameless = category(3, "");
    for (size_t i = 4; i < 68; ++i) nameless[i] = 'x';  // no terminator
    save_store({Bytes{9, 0, 0, 0, 'a', 'b'}, nameless, {}},
               {{3, {text_bytes("title only"), Bytes(250, 'w'), {}}}});
    VekHandle h{};
    ASSERT_EQ(vek_open(kDataFileName, VEK_MODE_READONLY, &h), VEK_OK);
    CategoryRecord c;
    ASSERT_EQ(seek_record(&h, kCategoryGroup, 0), VEK_OK);
    ASSERT_EQ(read_current_category(&h, &c), VEK_OK);
    EXPECT_EQ(c.id, 9);
    EXPECT_EQ(field_text(c.name, kNameSize), "ab");
    ASSERT_EQ(vek_next(&h), VEK_OK);
    ASSERT_EQ(read_current_category(&h, &c), VEK_OK);
    EXPECT_EQ(field_text(c.name, kNameSize), std::string(64, 'x'));
    ASSERT_EQ(vek_next(&h), VEK_OK);
    ASSERT_EQ(read_current_category(&h, &c), VEK_OK);  // zero length
    EXPECT_EQ(c.id, 0);
    EXPECT_EQ(field_text(c.name, kNameSize), "");

    WordRecord w;
    ASSERT_EQ(seek_record(&h, 3, 0), VEK_OK);
    ASSERT_EQ(read_current_word(&h, &w), VEK_OK);
    EXPECT_EQ(field_text(w.title, kNameSize), "title only");
    EXPECT_EQ(field_text(w.body, kBodySize), "");
    // Of the 250 stored bytes the title takes 64 and the body 128; the remaining 58 are dropped.
    ASSERT_EQ(seek_record(&h, 3, 1), VEK_OK);
    ASSERT_EQ(read_current_word(&h, &w), VEK_OK);
    EXPECT_EQ(field_text(w.body, kBodySize), std::string(128, 'w'));
    ASSERT_EQ(seek_record(&h, 3, 2), VEK_OK);
    ASSERT_EQ(read_current_word(&h, &w), VEK_OK);
    EXPECT_EQ(field_text(w.title, kNameSize), "");
    vek_close(&h);
    // Closing the handle drops its current record, so a read afterwards is refused with a status.
    EXPECT_EQ(read_current_word(&h, &w), VEK_ENOCURRENT);
}

TEST_F(Catalogue, SeekRecordCountsFromTheGroupHead) {
    save_store({});
    VekHandle h{};
    ASSERT_EQ(vek_open(kDataFileName, VEK_MODE_READONLY, &h), VEK_OK);
    // A missing group gives VEK_ENOTFOUND, while an index past the end of an existing group gives
    // VEK_EEND, as checked below.
    EXPECT_EQ(seek_record(&h, kCategoryGroup, 0), VEK_ENOTFOUND);
    vek_close(&h);

    save_store({category(1, "one"), category(2, "two")});
    ASSERT_EQ(vek_open(kDataFileName, VEK_MODE_READONLY, &h), VEK_OK);
    CategoryRecord r;
    // A negative index takes no steps and stays on the first record, so -3 finds id 1.
    for (const auto& [index, id] : std::vector<std::pair<int32_t, int32_t>>{{0, 1}, {1, 2}, {-3, 1}}) {
        ASSERT_EQ(seek_record(&h, kCategoryGroup, index), VEK_OK);
        ASSERT_EQ(read_current_category(&h, &r), VEK_OK);
        EXPECT_EQ(r.id, id) << "index " << index;
    }
    EXPECT_EQ(seek_record(&h, kCategoryGroup, 2), VEK_EEND);
    EXPECT_EQ(seek_record(&h, kCategoryGroup, 50), VEK_EEND);
    EXPECT_EQ(seek_record(&h, 4, 0), VEK_ENOTFOUND);
    vek_close(&h);
}

TEST_F(Catalogue, RewriteKeepsThePositionOfEachOfThreeCategories) {
    // The positions differ in the links that have to be repaired: index 0 is the group's head,
    // which also carries the link to the next group, index 1 has neighbours on both sides, and
    // index 2 ends the chain.
    for (int32_t index = 0; index < 3; ++index) {
        SCOPED_TRACE(index);
        save_store({category(1, "a"), category(2, "b"), category(3, "c")}, {{2, {text_bytes("word")}}});
        VekHandle h{};
        ASSERT_EQ(vek_open(kDataFileName, VEK_MODE_READWRITE, &h), VEK_OK);
        const size_t size = read_file(kDataFileName).size();
        ASSERT_EQ(seek_record(&h, kCategoryGroup, index), VEK_OK);
        const Bytes renamed = category(index + 1, "renamed");
        ASSERT_EQ(rewrite_current(&h, renamed.data(), kCategoryRecordSize), VEK_OK);
        // After a rewrite the handle has no current record, so a caller must seek again before it
        // reads or steps on.
        EXPECT_FALSE(h.has_current);
        // The record is not overwritten in place, even at equal length: a new node of 36 + 68 =
        // 104 bytes is added and the file grows by exactly that much.
        EXPECT_EQ(read_file(kDataFileName).size(), size + 36 + 68);
        EXPECT_EQ(category_ids(&h), (std::vector<int32_t>{1, 2, 3}));
        CategoryRecord r;
        ASSERT_EQ(seek_record(&h, kCategoryGroup, index), VEK_OK);
        ASSERT_EQ(read_current_category(&h, &r), VEK_OK);
        EXPECT_EQ(field_text(r.name, kNameSize), "renamed");
        // The word group behind the category group is still reachable.
        EXPECT_EQ(seek_record(&h, 2, 0), VEK_OK);
        vek_close(&h);
    }
}

// The refusals have separate grounds. The read-only handle has a current record, so only its mode
// stands in the way; the writable one has just been opened and has not been positioned on any
// record.
TEST_F(Catalogue, RewriteRefusals) {
    save_store({category(1, "a")});
    VekHandle h{};
    const Bytes r = category(1, "b");
    ASSERT_EQ(vek_open(kDataFileName, VEK_MODE_READONLY, &h), VEK_OK);
    ASSERT_EQ(seek_record(&h, kCategoryGroup, 0), VEK_OK);
    EXPECT_EQ(rewrite_current(&h, r.data(), 68), VEK_EREADONLY);
    vek_close(&h);
    ASSERT_EQ(vek_open(kDataFileName, VEK_MODE_READWRITE, &h), VEK_OK);
    EXPECT_EQ(rewrite_current(&h, r.data(), 68), VEK_ENOCURRENT);
    vek_close(&h);
}

TEST_F(Catalogue, CategoryIdAtNeedsAnExistingFile) {
    // The value 42 shows whether a failed call leaves its output alone. A missing file must be
    // neither created nor reported as an empty store.
    int32_t id = 42;
    EXPECT_EQ(category_id_at(0, &id), VEK_EINVAL);
    EXPECT_FALSE(file_exists(kDataFileName));
    EXPECT_EQ(id, 42);
    write_file(kDataFileName, text_bytes("not a store"));
    EXPECT_EQ(category_id_at(0, &id), VEK_EINVAL);
}

TEST_F(Catalogue, CategoryIdAtMapsPositionsToStoredIds) {
    save_store({category(4, "a"), category(1, "b"), category(0, "zero"), category(-3, "neg"), category(9, "c")});
    const Bytes before = read_file(kDataFileName);
    struct Case {
        int32_t index;
        int32_t status;
        int32_t id;
    };
    // Only positive ids are handed out: the stored 0 and -3 give VEK_EINVAL although their
    // positions exist. Index 5 is one past the five records, and -1 falls back to the first, id 4.
    for (const Case& c : {Case{0, VEK_OK, 4}, Case{1, VEK_OK, 1}, Case{2, VEK_EINVAL, 0}, Case{3, VEK_EINVAL, 0},
                          Case{4, VEK_OK, 9}, Case{5, VEK_EEND, 0}, Case{-1, VEK_OK, 4}}) {
        int32_t id = 42;
        EXPECT_EQ(category_id_at(c.index, &id), c.status) << "index " << c.index;
        EXPECT_EQ(id, c.status == VEK_OK ? c.id : 42) << "index " << c.index;
    }
    EXPECT_EQ(category_id_at(0, nullptr), VEK_EINVAL);
    EXPECT_EQ(read_file(kDataFileName), before);

    // This store has words but no category group, which gives VEK_ENOTFOUND, not VEK_EEND.
    save_store({}, {{5, {text_bytes("word")}}});
    int32_t id = 0;
    EXPECT_EQ(category_id_at(0, &id), VEK_ENOTFOUND);
}

TEST_F(Catalogue, NextCategoryIdIsOneMoreThanTheLargest) {
    int32_t id = 42;
    EXPECT_EQ(next_category_id(&id), VEK_EINVAL);  // no file
    EXPECT_FALSE(file_exists(kDataFileName));
    struct Case {
        const char* name;
        std::vector<int32_t> ids;
        int32_t status;
        int32_t next;
    };
    // The result is never below 1, so negative ids alone still give 1. INT32_MAX - 1 can be
    // followed once more, but after INT32_MAX there is no id left, and the call must refuse
    // instead of overflowing.
    const std::vector<Case> cases = {
        {"none", {}, VEK_OK, 1},
        {"1, 4, 2", {1, 4, 2}, VEK_OK, 5},
        {"single 7", {7}, VEK_OK, 8},
        {"only negative", {-5, -1}, VEK_OK, 1},
        {"largest below the limit", {3, INT32_MAX - 1}, VEK_OK, INT32_MAX},
        {"INT32_MAX", {INT32_MAX, 2}, VEK_EINVAL, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Bytes> records;
        for (int32_t i : c.ids) records.push_back(category(i, "x"));
        // The word group with key 3 is there in each case and must not count: with no categories
        // the next id is 1, not 4. It also keeps the first case from being a store without any
        // group.
        save_store(records, {{3, {text_bytes("w")}}});
        id = 42;
        EXPECT_EQ(next_category_id(&id), c.status);
        EXPECT_EQ(id, c.status == VEK_OK ? c.next : 42);
    }
    EXPECT_EQ(next_category_id(nullptr), VEK_EINVAL);
}

TEST_F(Catalogue, NextCategoryIdEndsOnALoopingCategoryGroup) {
    std::vector<std::vector<int32_t>> at;
    VekImage image = build_store({{kCategoryGroup, {category(1, "a"), category(6, "b")}}}, &at);
    // Links the second category back to the first, so following the group never reaches an end.
    image.set(at[0][1], kGroupNext, at[0][0]);
    image.save(kDataFileName);
    int32_t id = 0;
    const int32_t rc = next_category_id(&id);
    // What matters is that the call returns at all; any of these statuses will do. If it reports
    // success, the id must still be right: the largest is 6, so the next is 7.
    EXPECT_TRUE(rc == VEK_OK || rc == VEK_EIO || rc == VEK_EINVAL);
    if (rc == VEK_OK) {
        EXPECT_EQ(id, 7);
    }
}

}  // namespace
