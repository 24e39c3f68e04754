// Creating, opening and closing store files, checked byte for byte.
#include <gtest/gtest.h>

#include "tests/store/store_util.h"

using namespace testing_support;
using store_test::fill;

namespace {

// Creates, opens and closes stores and compares status codes, handle state and raw file bytes with
// known results. A store is a 512-byte header followed by nodes, each a 36-byte node header with
// its data right behind it; the first node is the anchor, which has no data, so a new store is 548
// bytes. Expected contents come from VekImage. The first test ties that builder to bytes set by
// hand, and later tests lean on it. Paths are relative, so a TempDir is constructed before any
// file is touched.
constexpr char kPath[] = "t.vek";

TEST(FileFormat, NewFileIsHeaderAndAnchor) {
    TempDir dir;
    VekHandle h{};
    ASSERT_EQ(vek_create(kPath, &h), VEK_OK);
    EXPECT_NE(h.file, nullptr);
    EXPECT_EQ(h.mode, VEK_MODE_READWRITE);
    EXPECT_FALSE(h.has_current);
    EXPECT_EQ(vek_close(&h), 0);

    Bytes expect(548, 0);
    expect[0] = 'V';
    expect[1] = 'E';
    expect[2] = 'K';
    expect[4] = 1;
    // The anchor uses key -1, which vek_insert refuses as a record key, so no group can be
    // confused with it.
    put32(expect, 512 + kKey, -1);
    put32(expect, 512 + kLength, 0);
    // A node records its own position in the file: the anchor starts at byte 512 and says 512.
    put32(expect, 512 + kOffset, 512);
    // -1 means "no neighbour"; offset 0 could not be told from a real position as clearly, since
    // the file does have a byte 0.
    for (Field f : {kGroupPrev, kGroupNext, kHeadPrev, kHeadNext}) put32(expect, 512 + f, -1);
    EXPECT_EQ(read_file(kPath), expect);
    EXPECT_EQ(VekImage().bytes(), expect);  // the builder agrees
}

TEST(FileFormat, CreatedHandleIsUsableAndBytesReachTheDiskBeforeClose) {
    TempDir dir;
    VekHandle h{};
    ASSERT_EQ(vek_create(kPath, &h), VEK_OK);
    EXPECT_EQ(read_file(kPath).size(), 548u);  // flushed, still open
    EXPECT_EQ(vek_find(&h, 0), VEK_ENOTFOUND);
    EXPECT_EQ(vek_insert(&h, 0, 3, "abc"), VEK_OK);
    // The new node goes at the end: 548 + 36 + 3 = 587 bytes, visible to a separate reader while
    // the handle is still open.
    EXPECT_EQ(read_file(kPath).size(), 548u + 36 + 3);
    vek_close(&h);
}

TEST(FileFormat, FirstRecordGivesExactly652Bytes) {
    TempDir dir;
    VekHandle h{};
    ASSERT_EQ(vek_create(kPath, &h), VEK_OK);
    Bytes data(68);
    // Bytes run from 1 to 68, all different and none zero, so shifted, cut or unwritten data would
    // show in the comparison.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i + 1);
    ASSERT_EQ(vek_insert(&h, 0, 68, data.data()), VEK_OK);
    vek_close(&h);

    VekImage expect;
    // The last four arguments are group_prev, group_next, head_prev and head_next. The first
    // record of a group is its head, so it hangs off the anchor in the head chain and has no group
    // neighbours.
    const int32_t at = expect.append(0, data, -1, -1, kAnchor, -1);
    expect.set(kAnchor, kHeadNext, at);
    ASSERT_EQ(at, 548);
    const Bytes disk = read_file(kPath);
    // 548 for header and anchor, 36 for the node header and 68 for the data make 652.
    ASSERT_EQ(disk.size(), 652u);
    EXPECT_EQ(disk, expect.bytes());
}

TEST(FileFormat, CreateNeverReplacesAnExistingFile) {
    const Bytes valid = VekImage().bytes();
    const Bytes junk = fill('x', 10);
    // A single byte is enough to make a file count as existing, even when it could be the start of
    // a valid header.
    for (const Bytes& existing : {valid, junk, Bytes{'V'}}) {
        TempDir dir;
        write_file(kPath, existing);
        VekHandle h{};
        EXPECT_EQ(vek_create(kPath, &h), VEK_EINVAL);
        EXPECT_EQ(h.file, nullptr);
        EXPECT_EQ(read_file(kPath), existing);
    }
}

TEST(FileFormat, CreateMakesAnEmptyFileAStore) {
    // What a create killed before its one write leaves behind.
    TempDir dir;
    write_file(kPath, {});
    VekHandle h{};
    ASSERT_EQ(vek_create(kPath, &h), VEK_OK);
    EXPECT_EQ(vek_close(&h), 0);
    EXPECT_EQ(read_file(kPath), VekImage().bytes());
}

TEST(FileFormat, CreateRejectsNullArguments) {
    TempDir dir;
    VekHandle h{};
    EXPECT_EQ(vek_create(nullptr, &h), VEK_EINVAL);
    EXPECT_EQ(vek_create(kPath, nullptr), VEK_EINVAL);
    EXPECT_FALSE(file_exists(kPath));
}

// `present` decides whether a file is written, because empty `file` bytes occur in two cases with
// different results: a missing file gives VEK_EINVAL, an empty one VEK_EIO.
struct OpenCase {
    const char* name;
    Bytes file;  // empty name: no file at all
    bool present;
    int32_t mode;
    int32_t status;
};

// Takes its bytes by value, so `fresh` stays intact and calls can be nested to change several
// positions.
Bytes with_byte(Bytes b, size_t pos, uint8_t v) {
    b[pos] = v;
    return b;
}

// Fewer than 512 bytes is a read failure (VEK_EIO); a full header with wrong contents, or a bad
// mode, is VEK_EINVAL. The version is wider than one byte, low byte first: setting byte 5 to 1
// beside the 1 in byte 4 gives 1 + 256 = 257. Open does not look for the anchor, so a bare header
// passes.
TEST(FileFormat, OpenChecksModeAndHeader) {
    const Bytes fresh = VekImage().bytes();
    Bytes header_only(fresh.begin(), fresh.begin() + 512);
    Bytes odd_header = with_byte(with_byte(fresh, 3, 7), 100, 0xEE);  // byte 3 and the rest are not examined
    const std::vector<OpenCase> cases = {
        {"valid read-write", fresh, true, VEK_MODE_READWRITE, VEK_OK},
        {"valid read-only", fresh, true, VEK_MODE_READONLY, VEK_OK},
        {"unexamined header bytes", odd_header, true, VEK_MODE_READONLY, VEK_OK},
        {"mode 2", fresh, true, 2, VEK_EINVAL},
        {"mode -1", fresh, true, -1, VEK_EINVAL},
        {"missing", {}, false, VEK_MODE_READONLY, VEK_EINVAL},
        {"100 bytes", Bytes(fresh.begin(), fresh.begin() + 100), true, VEK_MODE_READONLY, VEK_EIO},
        {"empty", {}, true, VEK_MODE_READWRITE, VEK_EIO},
        {"511 bytes", Bytes(fresh.begin(), fresh.begin() + 511), true, VEK_MODE_READONLY, VEK_EIO},
        {"bad magic", with_byte(fresh, 2, 'X'), true, VEK_MODE_READONLY, VEK_EINVAL},
        {"version 2", with_byte(fresh, 4, 2), true, VEK_MODE_READONLY, VEK_EINVAL},
        {"version 0", with_byte(fresh, 4, 0), true, VEK_MODE_READONLY, VEK_EINVAL},
        {"version 257", with_byte(fresh, 5, 1), true, VEK_MODE_READONLY, VEK_EINVAL},
        {"header only", header_only, true, VEK_MODE_READWRITE, VEK_OK},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        if (c.present) write_file(kPath, c.file);
        VekHandle h{};
        // Set beforehand so that the check below proves vek_open clears the cursor flag, on
        // refusal as well as on success.
        h.has_current = true;
        EXPECT_EQ(vek_open(kPath, c.mode, &h), c.status);
        EXPECT_FALSE(h.has_current);
        EXPECT_EQ(h.file == nullptr, c.status != VEK_OK);
        vek_close(&h);
        EXPECT_EQ(file_exists(kPath), c.present);
        if (c.present) {
            EXPECT_EQ(read_file(kPath), c.file);
        }
    }
}

// The missing anchor is noticed when a call has to walk the chains. The insertion must fail before
// it appends, or the file would grow past 512 bytes.
TEST(FileFormat, HeaderOnlyFileFailsAtFirstNavigation) {
    TempDir dir;
    const Bytes fresh = VekImage().bytes();
    write_file(kPath, Bytes(fresh.begin(), fresh.begin() + 512));
    VekHandle h{};
    ASSERT_EQ(vek_open(kPath, VEK_MODE_READWRITE, &h), VEK_OK);
    EXPECT_EQ(vek_find(&h, 0), VEK_EIO);
    EXPECT_EQ(vek_insert(&h, 0, 1, "a"), VEK_EIO);
    vek_close(&h);
    EXPECT_EQ(read_file(kPath).size(), 512u);
}

TEST(FileFormat, CloseOfAClosedHandleIsZero) {
    VekHandle h{};
    EXPECT_EQ(vek_close(&h), 0);
    EXPECT_EQ(vek_close(nullptr), 0);
    TempDir dir;
    ASSERT_EQ(vek_create(kPath, &h), VEK_OK);
    EXPECT_EQ(vek_close(&h), 0);
    EXPECT_EQ(h.file, nullptr);
    EXPECT_EQ(vek_close(&h), 0);
}

TEST(FileFormat, ReplacedRecordStaysAsDeadSpace) {
    TempDir dir;
    VekHandle h{};
    ASSERT_EQ(vek_create(kPath, &h), VEK_OK);
    const Bytes old_data = fill('o', 20);
    ASSERT_EQ(vek_insert(&h, 4, 20, old_data.data()), VEK_OK);
    const Bytes before = read_file(kPath);
    ASSERT_EQ(vek_find(&h, 4), VEK_OK);
    // The cursor stays on the old record after this call, so the deletion that follows removes the
    // old one and leaves "newdata" as the group's sole record.
    ASSERT_EQ(vek_insert_before(&h, 7, "newdata"), VEK_OK);
    ASSERT_EQ(vek_delete(&h), VEK_OK);
    vek_close(&h);
    const Bytes after = read_file(kPath);
    ASSERT_EQ(after.size(), before.size() + 36 + 7);
    // The old node's data bytes are untouched.
    EXPECT_TRUE(std::equal(before.begin() + 548 + 36, before.end(), after.begin() + 548 + 36));
    EXPECT_EQ(store_test::group_on_disk(kPath, 4), std::vector<Bytes>{text_bytes("newdata")});
}

}  // namespace
