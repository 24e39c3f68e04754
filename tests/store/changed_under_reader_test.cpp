// A read-only handle while another program changes the file under it: a
// file cut short reads as damaged (a status, never a signal that ends the
// process), a file replaced by another keeps reading as it was at open, and
// what a writer appends and links in meanwhile is read on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "tests/store/store_util.h"

using namespace testing_support;
using store_test::fill;
using store_test::read_group;

namespace {

constexpr char kPath[] = "t.vek";

// Group 1 with records of 3000 bytes (or `record`), so that its nodes lie
// on pages of their own behind the first.
struct Spread {
    VekImage image;
    std::vector<std::vector<int32_t>> nodes;
    explicit Spread(size_t record = 3000) {
        image = build_store({{1, {fill('a', record), fill('b', record), fill('c', record)}}, {2, {fill('x', 5)}}}, &nodes);
    }
};

// A handle reads its first headers with pread and the rest from its map
// (the file of 3000-byte records is read from the map after one read, the
// one of 30,000-byte records by pread throughout): either way the same.
class CutFile : public ::testing::TestWithParam<size_t> {};

TEST_P(CutFile, ACutFileReadsAsDamagedAndTheCursorStays) {
    const Spread base(GetParam());
    const int32_t head = base.nodes[0][0];
    const int32_t second = base.nodes[0][1];
    struct Cut {
        const char* name;
        int32_t size;
        int32_t next;  // vek_next from the head
        int32_t read;  // vek_read of the record the cursor is on then; 1: not looked at
    };
    // Bytes past the end on the last page read as zeros, pages past it not
    // at all: the head's data, on the first page, is then whatever the
    // other program left, but no header read there passes the checks.
    const Cut cuts[] = {
        {"to nothing", 0, VEK_EIO, VEK_EIO},
        {"inside the first page", 600, VEK_EIO, 1},
        {"before the second header", second, VEK_EIO, 1},
        {"inside the second record's data, a page on", second + VEK_NODE_SIZE + 100, VEK_OK, VEK_EIO},
    };
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(cut.name);
        TempDir dir;
        base.image.save(kPath);
        VekHandle h{};
        ASSERT_EQ(vek_open(kPath, VEK_MODE_READONLY, &h), VEK_OK);
        ASSERT_EQ(vek_find(&h, 1), VEK_OK);
        ASSERT_EQ(truncate(kPath, cut.size), 0);

        EXPECT_EQ(vek_next(&h), cut.next);
        EXPECT_EQ(h.current.offset, cut.next == VEK_OK ? second : head);
        Bytes record(GetParam());
        const int32_t read = vek_read(&h, static_cast<int32_t>(record.size()), record.data());
        if (cut.read != 1) {
            EXPECT_EQ(read, cut.read);
        }
        // The rest of the file is gone: the head chain ends in damage.
        int32_t status = 0;
        read_group(&h, 2, &status);
        EXPECT_EQ(status, VEK_EIO);
        EXPECT_TRUE(h.has_current);
        EXPECT_EQ(vek_close(&h), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(RecordSizes, CutFile, ::testing::Values(size_t{3000}, size_t{30000}));

TEST(ChangedUnderReader, AReplacedFileReadsAsItWasAtOpen) {
    TempDir dir;
    const Spread base;
    base.image.save(kPath);
    VekHandle h{};
    ASSERT_EQ(vek_open(kPath, VEK_MODE_READONLY, &h), VEK_OK);
    // Another program writes a new file and renames it over the old one.
    build_store({{1, {fill('n', 4)}}}).save("new.vek");
    ASSERT_EQ(std::rename("new.vek", kPath), 0);
    EXPECT_EQ(read_group(&h, 1), (std::vector<Bytes>{fill('a', 3000), fill('b', 3000), fill('c', 3000)}));
    EXPECT_EQ(read_group(&h, 2), (std::vector<Bytes>{fill('x', 5)}));
    vek_close(&h);
}

// A writer appends and links in after the reader opened: the links lead
// past the size the reader knew, and it reads on through a widened map. A
// link past the file's real end stays damage.
TEST(ChangedUnderReader, WhatIsAddedAfterOpenIsReadOn) {
    TempDir dir;
    const Spread base;
    base.image.save(kPath);
    VekHandle reader{};
    ASSERT_EQ(vek_open(kPath, VEK_MODE_READONLY, &reader), VEK_OK);
    ASSERT_NE(reader.map, nullptr);
    // The reader has walked the groups once, before anything is added.
    EXPECT_EQ(read_group(&reader, 2), std::vector<Bytes>{fill('x', 5)});
    VekHandle writer{};
    ASSERT_EQ(vek_open(kPath, VEK_MODE_READWRITE, &writer), VEK_OK);
    ASSERT_EQ(vek_insert(&writer, 3, 4, "late"), VEK_OK);
    // Several pages on, so that the map must really grow.
    ASSERT_EQ(vek_insert(&writer, 2, 9000, fill('m', 9000).data()), VEK_OK);
    const int32_t more = static_cast<int32_t>(writer.size) - VEK_NODE_SIZE - 9000;
    vek_close(&writer);

    int32_t status = 0;
    EXPECT_EQ(read_group(&reader, 3, &status), std::vector<Bytes>{text_bytes("late")});
    EXPECT_EQ(status, VEK_OK);
    EXPECT_EQ(read_group(&reader, 2, &status), (std::vector<Bytes>{fill('x', 5), fill('m', 9000)}));
    EXPECT_EQ(status, VEK_OK);

    // A link that leads past the file's end is damage all the same.
    VekImage image(read_file(kPath));
    image.set(more, kGroupNext, image.size() + 100);
    image.save(kPath);
    EXPECT_EQ(read_group(&reader, 2, &status).size(), 2u);
    EXPECT_EQ(status, VEK_EIO);
    vek_close(&reader);
}

}  // namespace
