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

}  // namespace
