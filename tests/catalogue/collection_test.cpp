// The collection's procedures as several programs meet them: writers that
// take turns through the file's lock, a lock held by flock(1), and damaged
// chains that must not keep a procedure busy for ever.
#include <gtest/gtest.h>

#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <string>
#include <thread>

#include "catalogue/collection.h"
#include "tests/support/checker.h"
#include "tests/support/lock_holder.h"
#include "tests/support/records.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vek_builder.h"

using collection::Status;
using testing_support::CheckMode;

namespace {

using testing_support::word_record;

const char* const kPath = kDataFileName;

// Adds `count` words titled "<tag> <n>" to the first category and records
// the titles of those reported saved in `saved`. Returns how many adds
// failed for another reason than waiting too long for the other writer.
int add_words(const std::string& tag, int count, std::vector<std::string>* saved) {
    int failed = 0;
    for (int i = 0; i < count; ++i) {
        const std::string title = tag + " " + std::to_string(i);
        const Status status = collection::add_word(kPath, {0, collection::kAnyId}, word_record(title, "body"));
        if (status == Status::Ok) saved->push_back(title);
        else if (status != Status::Busy) ++failed;
    }
    return failed;
}

TEST(CollectionTest, TwoProcessesAddingAtOnceLoseNothing) {
    testing_support::TempDir dir;
    ASSERT_EQ(collection::add_category(kPath, "shared"), Status::Ok);
    constexpr int kEach = 1000;

    // The child reports through a pipe which of its adds were saved.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        std::vector<std::string> saved;
        const int failed = add_words("child", kEach, &saved);
        std::string out;
        for (const std::string& t : saved) out += t + "\n";
        const bool written = write(fds[1], out.data(), out.size()) == static_cast<ssize_t>(out.size());
        _exit(written && failed == 0 ? 0 : 1);
    }
    close(fds[1]);
    std::vector<std::string> saved;
    EXPECT_EQ(add_words("parent", kEach, &saved), 0);
    std::string report;
    char buffer[4096];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (size_t at = 0, nl; (nl = report.find('\n', at)) != std::string::npos; at = nl + 1)
        saved.push_back(report.substr(at, nl - at));

    // Both writers took turns: nearly every add went through (one that
    // waited longer than its bound says so and wrote nothing), and every
    // one reported saved is in the file.
    EXPECT_GT(saved.size(), static_cast<size_t>(kEach));
    const auto check = testing_support::check_store_file(kPath, CheckMode::strict);
    ASSERT_TRUE(check.ok()) << check.report();
    std::vector<std::string> stored;
    for (const auto& r : check.records(1)) {
        const WordRecord w = decode_word(r.data(), static_cast<int32_t>(r.size()));
        stored.emplace_back(field_text(w.title, kNameSize));
    }
    std::sort(stored.begin(), stored.end());
    std::sort(saved.begin(), saved.end());
    EXPECT_EQ(stored, saved) << "a word reported saved is missing";
}

// The lock is the one flock(1) takes: a script holding it keeps every
// procedure out, and the file untouched, until it lets go.
TEST(CollectionTest, ALockHeldByFlockKeepsTheFileUntouched) {
    testing_support::TempDir dir;
    ASSERT_EQ(collection::add_category(kPath, "a"), Status::Ok);
    const auto before = testing_support::read_file(kPath);

    // Held for longer than a procedure waits: it gives up, nothing written.
    testing_support::hold_lock_until("go");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(collection::add_category(kPath, "b"), Status::Busy);
    EXPECT_EQ(collection::delete_category(kPath, {0, collection::kAnyId}), Status::Busy);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 2 * collection::kLockWait);
    EXPECT_EQ(testing_support::read_file(kPath), before);
    testing_support::release_lock("go");

    // Let go within the wait: the procedure goes through once it may, and
    // not before.
    testing_support::hold_lock_until("go again");
    std::thread later([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(testing_support::read_file(kPath), testing_support::read_file("before"));
        testing_support::release_lock("go again");
    });
    testing_support::write_file("before", before);
    EXPECT_EQ(collection::add_category(kPath, "c"), Status::Ok);
    later.join();
    std::vector<collection::ListedCategory> categories;
    ASSERT_EQ(collection::list_categories(kPath, &categories), Status::Ok);
    ASSERT_EQ(categories.size(), 2u);
    EXPECT_EQ(field_text(categories[1].record.name, kNameSize), "c");
    EXPECT_EQ(categories[1].record.id, 2);
}

TEST(CollectionTest, TheLockFollowsAFileReplacedUnderItsName) {
    testing_support::TempDir dir;
    ASSERT_EQ(collection::add_category(kPath, "old"), Status::Ok);
    // Another program holds the old file's lock, puts a new file in its
    // place and lets go: the waiting writer locks and changes the new one.
    const int old_fd = open(kPath, O_RDONLY);
    ASSERT_EQ(flock(old_fd, LOCK_EX), 0);
    std::thread replacer([old_fd] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        collection::add_category("next.vek", "new");
        rename("next.vek", kPath);
        close(old_fd);
    });
    EXPECT_EQ(collection::add_category(kPath, "added"), Status::Ok);
    replacer.join();
    std::vector<collection::ListedCategory> categories;
    ASSERT_EQ(collection::list_categories(kPath, &categories), Status::Ok);
    ASSERT_EQ(categories.size(), 2u);
    EXPECT_EQ(field_text(categories[0].record.name, kNameSize), "new");
    EXPECT_EQ(field_text(categories[1].record.name, kNameSize), "added");
}

// A word group whose last node points back at its first: deleting the
// category would promote the two in turn for ever. The delete gives up, in
// bounded time, and the category stays.
TEST(CollectionTest, DeletingACategoryWithALoopingWordGroupEnds) {
    testing_support::TempDir dir;
    std::vector<std::vector<int32_t>> offsets;
    testing_support::VekImage image = testing_support::build_store(
        {{0, {testing_support::category_bytes(1, "loop")}},
         {1, {testing_support::word_bytes("a", ""), testing_support::word_bytes("b", "")}}},
        &offsets);
    const int32_t a = offsets[1][0], b = offsets[1][1];
    image.set(b, testing_support::kGroupNext, a);
    image.save(kPath);
    // The delete never walks the words: the group leaves the head chain as
    // a whole, loop and all.
    EXPECT_EQ(collection::delete_category(kPath, {0, 1}), Status::Ok);
    std::vector<collection::ListedCategory> categories;
    ASSERT_EQ(collection::list_categories(kPath, &categories), Status::Ok);
    EXPECT_TRUE(categories.empty());
    const auto check = testing_support::check_store_file(kPath, testing_support::CheckMode::strict);
    EXPECT_TRUE(check.ok()) << check.report();
    EXPECT_TRUE(check.groups.empty());
}

// A chain of words that leads back to one it passed is listed up to the
// repeat, each word once, and called damaged; so is the category chain.
TEST(CollectionTest, AChainThatLoopsListsEachRecordOnce) {
    testing_support::TempDir dir;
    std::vector<std::vector<int32_t>> offsets;
    testing_support::VekImage image = testing_support::build_store(
        {{0, {testing_support::category_bytes(1, "one"), testing_support::category_bytes(2, "two")}},
         {1, {testing_support::word_bytes("a", ""), testing_support::word_bytes("b", ""),
              testing_support::word_bytes("c", "")}}},
        &offsets);
    image.set(offsets[1][2], testing_support::kGroupNext, offsets[1][1]);
    image.set(offsets[0][1], testing_support::kGroupNext, offsets[0][0]);
    image.save(kPath);
    std::vector<int32_t> nodes;
    EXPECT_EQ(collection::list_word_nodes(kPath, 1, &nodes), Status::Failed);
    EXPECT_EQ(nodes, offsets[1]);
    std::vector<collection::ListedCategory> categories;
    EXPECT_EQ(collection::list_categories(kPath, &categories), Status::Failed);
    EXPECT_EQ(categories.size(), 2u);
}

// The stored bytes of what a copy takes: the body up to its zero, at most
// 127 bytes, and a double-byte character cut off at the end is left out.
TEST(CollectionTest, CopyTextNeverEndsInsideACharacter) {
    struct Case {
        std::string body;
        std::string copied;
    } const cases[] = {
        {"plain", "plain"},
        {std::string(127, 'x'), std::string(127, 'x')},
        {std::string(126, 'x') + "\x82\xa0", std::string(126, 'x')},
        {std::string(125, 'x') + "\x82\xa0", std::string(125, 'x') + "\x82\xa0"},
    };
    for (const Case& c : cases) {
        WordRecord w{};
        std::memcpy(w.body, c.body.data(), std::min(c.body.size(), sizeof w.body));
        EXPECT_EQ(collection::copy_text(w), c.copied) << c.body.size();
    }
}

// Storing what is already stored (an edit confirmed without a change, bytes
// that are not valid Shift_JIS among them) leaves the file byte for byte;
// a change of one byte replaces the record.
TEST(CollectionTest, ReplacingByTheSameBytesWritesNothing) {
    testing_support::TempDir dir;
    const std::string damaged = "ab\x80\xfd\x82";
    int32_t id = 0;
    ASSERT_EQ(collection::add_category(kPath, damaged, &id), Status::Ok);
    int32_t node = 0;
    ASSERT_EQ(collection::add_word(kPath, {0, id}, word_record(damaged, "x\xa0\r\ny"), &node), Status::Ok);
    const std::vector<uint8_t> before = testing_support::read_file(kPath);

    int32_t kept = 0;
    EXPECT_EQ(collection::replace_word(kPath, {id, 0, node}, word_record(damaged, "x\xa0\r\ny"), &kept), Status::Ok);
    EXPECT_EQ(kept, node);
    EXPECT_EQ(collection::rename_category(kPath, {0, id}, damaged), Status::Ok);
    EXPECT_EQ(testing_support::read_file(kPath), before);

    int32_t replaced = 0;
    EXPECT_EQ(collection::replace_word(kPath, {id, 0, node}, word_record(damaged, "x\xa0\r\nz"), &replaced), Status::Ok);
    EXPECT_NE(replaced, node);
    EXPECT_EQ(collection::rename_category(kPath, {0, id}, "ab"), Status::Ok);
    std::vector<collection::ListedCategory> categories;
    ASSERT_EQ(collection::list_categories(kPath, &categories), Status::Ok);
    ASSERT_EQ(categories.size(), 1u);
    EXPECT_EQ(field_text(categories[0].record.name, kNameSize), "ab");
    EXPECT_GT(testing_support::read_file(kPath).size(), before.size());
}

}  // namespace
