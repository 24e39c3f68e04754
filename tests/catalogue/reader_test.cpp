// The catalogue's reader, which every reader of the collection uses: the
// window's fill, paint and file watch, and pelumo-cli's list, show, export
// and copy.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/collection.h"
#include "tests/support/records.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vek_builder.h"

using collection::Status;

namespace {

using testing_support::category_bytes;
using testing_support::word_bytes;

const char* const kPath = kDataFileName;

// Two categories; the words of category 1 lie between those of category 2,
// so that a walk in file order instead of chain order reads the wrong ones.
std::vector<std::vector<int32_t>> make_store() {
    std::vector<std::vector<int32_t>> offsets;
    testing_support::build_store({{0, {category_bytes(1, "one"), category_bytes(2, "two")}},
                                  {2, {word_bytes("x0", ""), word_bytes("x1", "")}},
                                  {1, {word_bytes("w0", "a"), word_bytes("w1", "b"), word_bytes("w2", "c")}}},
                                 &offsets)
        .save(kPath);
    return offsets;
}

std::vector<std::string> titles_of(collection::Reader& reader, int32_t id, Status* status, int stop_after = -1) {
    std::vector<std::string> out;
    *status = reader.each_word(id, [&](const collection::ListedWord& w) {
        out.emplace_back(field_text(w.record.title, kNameSize));
        return static_cast<int>(out.size()) != stop_after;
    });
    return out;
}

TEST(Reader, WalksGiveRecordsPositionsAndNodesInChainOrderAndStopWhenAsked) {
    testing_support::TempDir dir;
    const auto offsets = make_store();
    collection::Reader reader;
    ASSERT_EQ(reader.open(kPath), Status::Ok);

    std::vector<collection::ListedCategory> categories;
    ASSERT_EQ(reader.each_category([&](const collection::ListedCategory& c) {
        categories.push_back(c);
        return true;
    }),
              Status::Ok);
    ASSERT_EQ(categories.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(categories[i].position, i);
        EXPECT_EQ(categories[i].node, offsets[0][i]);
        EXPECT_EQ(categories[i].record.id, i + 1);
    }

    Status status;
    EXPECT_EQ(titles_of(reader, 1, &status), (std::vector<std::string>{"w0", "w1", "w2"}));
    EXPECT_EQ(status, Status::Ok);
    EXPECT_EQ(titles_of(reader, 1, &status, 2), (std::vector<std::string>{"w0", "w1"}));
    EXPECT_EQ(status, Status::Ok);
    // A category without words walks as empty; an id below 1 names none.
    EXPECT_TRUE(titles_of(reader, 7, &status).empty());
    EXPECT_EQ(status, Status::Ok);
    EXPECT_EQ(titles_of(reader, 0, &status), std::vector<std::string>{});
    EXPECT_EQ(status, Status::Failed);

    std::vector<int32_t> nodes;
    EXPECT_EQ(reader.each_word_node(1, [&](int32_t node) {
        nodes.push_back(node);
        return true;
    }),
              Status::Ok);
    EXPECT_EQ(nodes, offsets[2]);
}

TEST(Reader, WordAtGoesOnOrStartsAgainAndReadsTheRightWord) {
    testing_support::TempDir dir;
    make_store();
    collection::Reader reader;
    ASSERT_EQ(reader.open(kPath), Status::Ok);
    struct Step {
        int32_t id, position;
        const char* title;  // null: no such word
    } steps[] = {{1, 0, "w0"}, {1, 2, "w2"}, {1, 1, "w1"}, {1, 1, "w1"}, {2, 1, "x1"},
                 {1, 2, "w2"}, {1, 3, nullptr}, {1, 0, "w0"}, {1, -1, nullptr}, {0, 0, nullptr}};
    for (const Step& step : steps) {
        SCOPED_TRACE(std::to_string(step.id) + "/" + std::to_string(step.position));
        WordRecord word{};
        const Status status = reader.word_at(step.id, step.position, &word);
        if (step.title == nullptr) {
            EXPECT_EQ(status, Status::Failed);
        } else {
            ASSERT_EQ(status, Status::Ok);
            EXPECT_EQ(field_text(word.title, kNameSize), step.title);
        }
    }
}

TEST(Reader, AMovedReaderKeepsItsFileAndTheOneMovedFromIsClosed) {
    testing_support::TempDir dir;
    make_store();
    collection::Reader reader;
    ASSERT_EQ(reader.open(kPath), Status::Ok);
    const collection::FileId file = reader.file();
    EXPECT_TRUE(file.set());
    collection::Reader moved = std::move(reader);
    EXPECT_FALSE(reader.is_open());
    EXPECT_FALSE(reader.file().set());
    EXPECT_EQ(reader.each_word(1, [](const collection::ListedWord&) { return true; }), Status::CannotOpen);
    EXPECT_EQ(moved.file(), file);
    Status status;
    EXPECT_EQ(titles_of(moved, 1, &status).size(), 3u);
    EXPECT_EQ(status, Status::Ok);
    // Opened again, it reads what the file holds now.
    ASSERT_EQ(collection::add_word(kPath, {0, 1}, testing_support::word_record("w3", "")), Status::Ok);
    ASSERT_EQ(moved.open(kPath), Status::Ok);
    EXPECT_EQ(titles_of(moved, 1, &status).size(), 4u);
    EXPECT_EQ(status, Status::Ok);
}

TEST(Reader, AWalkThatMeetsDamageVisitsWhatCameBeforeAndFails) {
    testing_support::TempDir dir;
    std::vector<std::vector<int32_t>> offsets;
    testing_support::VekImage image = testing_support::build_store(
        {{0, {category_bytes(1, "c")}}, {1, {word_bytes("a", ""), word_bytes("b", ""), word_bytes("c", "")}}},
        &offsets);
    // The second word's link points past the end of the file.
    image.set(offsets[1][1], testing_support::kGroupNext, 1 << 20);
    image.save(kPath);
    collection::Reader reader;
    ASSERT_EQ(reader.open(kPath), Status::Ok);
    Status status;
    EXPECT_EQ(titles_of(reader, 1, &status), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(status, Status::Failed);
    EXPECT_EQ(collection::Reader().open("missing.vek"), Status::CannotOpen);
}

// A reader that notes every group first (as pelumo-cli's list --all and
// export do) reads what one that does not reads, with the same status: on a
// sound file, when a word's link is damaged, and when the head chain is
// damaged behind the first groups (nothing can be noted then, and every
// walk meets the damage where it lies).
TEST(Reader, NotingEveryGroupFirstReadsTheSameWordsWithTheSameStatus) {
    testing_support::TempDir dir;
    struct Case {
        const char* name;
        int group;  // the group (by its place in the list below) damaged; -1: none
        int record;
        testing_support::Field field;
        int32_t value;
    };
    const Case cases[] = {
        {"sound", -1, 0, testing_support::kKey, 0},
        {"a word's link past the end", 2, 1, testing_support::kGroupNext, 1 << 20},
        {"the head chain past the end behind the second group", 1, 0, testing_support::kHeadNext, 1 << 20},
        {"the head chain into a group", 1, 0, testing_support::kHeadNext, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<int32_t>> offsets;
        testing_support::VekImage image = testing_support::build_store(
            {{0, {category_bytes(1, "one"), category_bytes(2, "two"), category_bytes(3, "three")}},
             {2, {word_bytes("x0", ""), word_bytes("x1", "")}},
             {1, {word_bytes("w0", "a"), word_bytes("w1", "b"), word_bytes("w2", "c")}},
             {3, {word_bytes("z0", "")}}},
            &offsets);
        if (c.group >= 0) {
            // -2: the head chain leads to the second word of group 1.
            const int32_t value = c.value == -2 ? offsets[2][1] : c.value;
            image.set(offsets[static_cast<size_t>(c.group)][static_cast<size_t>(c.record)], c.field, value);
        }
        image.save(kPath);
        for (const int32_t id : {1, 2, 3}) {
            SCOPED_TRACE("category " + std::to_string(id));
            collection::Reader plain;
            ASSERT_EQ(plain.open(kPath), Status::Ok);
            Status want_status;
            const std::vector<std::string> want = titles_of(plain, id, &want_status);
            std::vector<int32_t> want_nodes;
            const Status want_nodes_status = plain.each_word_node(id, [&](int32_t n) {
                want_nodes.push_back(n);
                return true;
            });
            for (const bool links : {false, true}) {
                collection::Reader noted;
                ASSERT_EQ(noted.open(kPath), Status::Ok);
                noted.note_groups(links);
                Status status;
                EXPECT_EQ(titles_of(noted, id, &status), want);
                EXPECT_EQ(status, want_status);
                std::vector<int32_t> nodes;
                EXPECT_EQ(noted.each_word_node(id, [&](int32_t n) {
                    nodes.push_back(n);
                    return true;
                }), want_nodes_status);
                EXPECT_EQ(nodes, want_nodes);
            }
        }
    }
}

}  // namespace
