// pelumo-cli compact --salvage on files damaged at the anchor, at a group
// head, at a link, a length or a key: every intact record is kept, in chain
// order, the replaced and deleted records stay dead, what could not be kept
// is named with its offset, and a salvage that finds nothing changes
// nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "catalogue/collection.h"
#include "tests/cli/cli_run.h"
#include "tests/support/checker.h"
#include "tests/support/records.h"
#include "tests/support/sjis_text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vek_builder.h"

using namespace testing_support;
using cli_test::run_cli;

namespace {

using collection::Status;

// Four categories with words, and the dead records of edits and deletes
// among them: 11 live records in all.
Bytes edited_store() {
    TempDir dir;
    const char* path = "edited.vek";
    for (const char* name : {"挨拶", "住所", "消す", "署名"}) EXPECT_EQ(collection::add_category(path, sjis(name)), Status::Ok);
    for (int round = 0; round < 3; ++round)
        for (int32_t c = 0; c < 4; ++c)
            EXPECT_EQ(collection::add_word(path, {c, c + 1}, word_record("w" + std::to_string(round), "body" + std::to_string(c))),
                      Status::Ok);
    EXPECT_EQ(collection::replace_word(path, {1, 0, collection::kAnyNode}, word_record(sjis("朝"), sjis("おはよう"))), Status::Ok);
    EXPECT_EQ(collection::delete_word(path, {1, 1, collection::kAnyNode}), Status::Ok);
    EXPECT_EQ(collection::rename_category(path, {1, 2}, sjis("住所録")), Status::Ok);
    EXPECT_EQ(collection::delete_category(path, {2, 3}), Status::Ok);
    return read_file(path);
}

// The node offsets of every group, head first, by the forward links of a
// sound file.
std::vector<std::vector<int32_t>> chains(const VekImage& im) {
    std::vector<std::vector<int32_t>> out;
    for (int32_t head = im.get(kAnchor, kHeadNext); head != -1; head = im.get(head, kHeadNext)) {
        out.emplace_back();
        for (int32_t n = head; n != -1; n = im.get(n, kGroupNext)) out.back().push_back(n);
    }
    return out;
}

std::vector<CheckedGroup> contents(const CheckResult& check) {
    std::vector<CheckedGroup> out = check.groups;
    for (CheckedGroup& g : out) g.head_offset = 0;
    return out;
}

// The groups of `check` without the record of node `g`/`r` (or with all when
// g is -1).
std::vector<CheckedGroup> without(const CheckResult& check, int g, int r) {
    std::vector<CheckedGroup> out = contents(check);
    if (g >= 0) out[static_cast<size_t>(g)].records.erase(out[static_cast<size_t>(g)].records.begin() + r);
    return out;
}

struct Case {
    const char* name;
    int group;   // the damaged node: group (in head-chain order) and position
    int record;  // -1 with group -1: the anchor
    void (*damage)(VekImage&, int32_t node);
    bool record_lost;  // the damaged node's own record cannot be kept
};
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

void flip_offset(VekImage& im, int32_t node) { im.bytes()[static_cast<size_t>(node + kOffset)] ^= 0x01; }
void flip_key(VekImage& im, int32_t node) { im.bytes()[static_cast<size_t>(node + kKey)] ^= 0x40; }
void flip_length_low(VekImage& im, int32_t node) { im.bytes()[static_cast<size_t>(node + kLength)] ^= 0x01; }
void huge_length(VekImage& im, int32_t node) { im.set(node, kLength, 0x7fff0000); }
void long_length(VekImage& im, int32_t node) { im.set(node, kLength, im.get(node, kLength) + 40); }
void group_next_past_end(VekImage& im, int32_t node) { im.set(node, kGroupNext, im.size() + 1000); }
void group_next_into_data(VekImage& im, int32_t node) { im.set(node, kGroupNext, node + 50); }
void head_next_garbage(VekImage& im, int32_t node) { im.set(node, kHeadNext, 0x41414141); }
void zero_header(VekImage& im, int32_t node) {
    for (int i = 0; i < kNode; ++i) im.bytes()[static_cast<size_t>(node + i)] = 0;
}

class Salvage : public ::testing::TestWithParam<Case> {
protected:
    TempDir dir;
};

TEST_P(Salvage, KeepsEveryIntactRecordInChainOrderAndNamesTheRest) {
    const Case& c = GetParam();
    const Bytes sound = edited_store();
    const CheckResult original = check_store(sound, CheckMode::strict);
    ASSERT_TRUE(original.ok()) << original.report();
    ASSERT_EQ(original.record_count, 11);
    VekImage damaged(sound);
    const auto nodes = chains(damaged);
    const int32_t node = c.group < 0 ? kAnchor : nodes[static_cast<size_t>(c.group)][static_cast<size_t>(c.record)];
    c.damage(damaged, node);
    damaged.save(kDataFileName);
    ASSERT_FALSE(check_store(damaged.bytes(), CheckMode::recovery).forward_chains_sound()) << "not damaged";

    const auto r = run_cli({"compact", "--salvage"});
    ASSERT_EQ(r.status, 0) << r.err;
    const CheckResult salvaged = check_store_file(kDataFileName, CheckMode::strict);
    ASSERT_TRUE(salvaged.ok()) << salvaged.report();
    EXPECT_EQ(contents(salvaged), c.record_lost ? without(original, c.group, c.record) : contents(original)) << r.err;
    // A node that no longer names its offset is no node: its bytes are named.
    if (c.record_lost) {
        EXPECT_TRUE(r.err.find("lost: the node at offset " + std::to_string(node)) != std::string::npos ||
                    r.err.find("lost: bytes " + std::to_string(node) + " to") != std::string::npos)
            << r.err;
    }
    EXPECT_EQ(read_file(std::string(kDataFileName) + ".bak"), damaged.bytes());
    // The dead records are named as not kept, never brought back.
    EXPECT_NE(r.err.find("no chain leads to it"), std::string::npos) << r.err;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Salvage,
    ::testing::Values(Case{"AnchorOffsetFlipped", -1, -1, flip_offset, false},
                      Case{"AnchorHeadNextGarbage", -1, -1, head_next_garbage, false},
                      Case{"AnchorKeyFlipped", -1, -1, flip_key, false},
                      Case{"CategoryHeadOffsetFlipped", 0, 0, flip_offset, true},
                      Case{"CategoryHeadZeroed", 0, 0, zero_header, true},
                      Case{"WordHeadOffsetFlipped", 2, 0, flip_offset, true},
                      Case{"WordHeadLengthHuge", 1, 0, huge_length, true},
                      Case{"WordHeadNextGarbage", 1, 0, head_next_garbage, false},
                      Case{"CategoryGroupNextPastTheEnd", 0, 1, group_next_past_end, false},
                      Case{"WordGroupNextIntoData", 2, 1, group_next_into_data, false},
                      Case{"MemberOffsetFlipped", 0, 1, flip_offset, true},
                      Case{"MemberLengthRunsOverTheNext", 3, 1, long_length, true},
                      Case{"MemberLengthOneByteOff", 3, 1, flip_length_low, true},
                      Case{"MemberKeyFlipped", 3, 1, flip_key, false},
                      Case{"HeadKeyFlipped", 2, 0, flip_key, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SalvageNothing, AFileWithoutAnIntactRecordIsRefusedAndLeftAsItWas) {
    TempDir dir;
    VekImage im = build_store({{0, {category_bytes(1, "a")}}});
    flip_offset(im, kAnchor + kNode);
    im.set(kAnchor, kHeadNext, 0x41414141);
    im.save(kDataFileName);
    const auto r = run_cli({"compact", "--salvage"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("no intact record"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(kDataFileName), im.bytes());
    EXPECT_FALSE(file_exists(std::string(kDataFileName) + ".bak"));
}

}  // namespace
