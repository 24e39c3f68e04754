// pelumo-cli check: every damaged file is reported with the offset where
// its first problem shows, every sound file passes with its counts, and the
// file is never written.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <filesystem>
#include <regex>

#include "catalogue/collection.h"
#include "tests/cli/cli_run.h"
#include "tests/support/damaged_files.h"
#include "tests/support/lock_holder.h"
#include "tests/support/records.h"
#include "tests/support/sjis_text.h"
#include "tests/support/temp_dir.h"

using namespace testing_support;
using cli_test::run_cli;

namespace {

// The offset on the first line of the report, or -1.
long long first_offset(const std::string& out) {
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("^offset (-?[0-9]+): "))) return -1;
    return std::stoll(m[1]);
}

std::vector<std::string> directory_listing() {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(".")) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Check, EveryDamagedFileIsReportedAtItsFirstProblem) {
    TempDir dir;
    const Bytes base = DamageBase().image.bytes();
    const std::vector<Damage> files = damaged_files();
    for (size_t i = 0; i < files.size(); ++i) write_file("d" + std::to_string(i) + ".vek", files[i].file);
    const auto before = directory_listing();
    // A few checks at a time: each is a process of its own.
    std::vector<cli_test::Result> results(files.size());
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < 6; ++w)
        workers.emplace_back([&] {
            for (size_t i; (i = next++) < files.size();)
                results[i] = run_cli({"check", "--file", "d" + std::to_string(i) + ".vek"});
        });
    for (std::thread& t : workers) t.join();

    EXPECT_EQ(directory_listing(), before);
    int damaged = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        const Damage& d = files[i];
        const cli_test::Result& r = results[i];
        SCOPED_TRACE(d.name);
        EXPECT_EQ(read_file("d" + std::to_string(i) + ".vek"), d.file) << "check wrote to the file";
        if (d.file == base) {
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            continue;
        }
        ++damaged;
        ASSERT_EQ(r.status, 1) << r.out << r.err;
        const long long at = first_offset(r.out);
        EXPECT_TRUE(std::find(d.involved.begin(), d.involved.end(), at) != d.involved.end())
            << "first problem reported at " << at << ":\n" << r.out;
        EXPECT_NE(r.out.find("damaged: "), std::string::npos) << r.out;
    }
    EXPECT_GT(damaged, 0);
    // The default file is ./pelumo.vek.
    write_file(kDataFileName, files.front().file);
    EXPECT_EQ(run_cli({"check"}).status, files.front().file == base ? 0 : 1);
}

TEST(Check, ASoundFileIsCountedAndPasses) {
    TempDir dir;
    const char* path = "words.vek";
    using collection::Status;
    ASSERT_EQ(collection::add_category(path, sjis("挨拶")), Status::Ok);
    ASSERT_EQ(collection::add_category(path, "misc"), Status::Ok);
    WordRecord w{};
    set_field(w.title, kNameSize, sjis("朝"));
    set_field(w.body, kBodySize, sjis("おはようございます"));
    for (int i = 0; i < 3; ++i) ASSERT_EQ(collection::add_word(path, {0, 1}, w), Status::Ok);
    set_field(w.body, kBodySize, sjis("お早う"));
    ASSERT_EQ(collection::replace_word(path, {1, 1, collection::kAnyNode}, w), Status::Ok);
    ASSERT_EQ(collection::delete_word(path, {1, 0, collection::kAnyNode}), Status::Ok);
    ASSERT_EQ(collection::rename_category(path, {1, 2}, "other"), Status::Ok);
    const Bytes bytes = read_file(path);
    // Dead: the replaced word, the deleted word and the old category record.
    const long long dead = 2 * (kNode + kWordRecordSize) + kNode + kCategoryRecordSize;

    const auto r = run_cli({"--file", path, "check"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.out, std::string(path) + ": " + std::to_string(bytes.size()) + " bytes, 2 groups, 4 records; reachable " +
                         std::to_string(bytes.size() - dead) + " bytes, dead " + std::to_string(dead) +
                         " bytes\nsound\n");
    EXPECT_EQ(read_file(path), bytes);

    // A new, empty store is sound too.
    ASSERT_EQ(collection::ensure_store("empty.vek"), Status::Ok);
    const auto empty = run_cli({"check", "--file", "empty.vek"});
    EXPECT_EQ(empty.status, 0) << empty.out << empty.err;
    EXPECT_NE(empty.out.find("548 bytes, 0 groups, 0 records; reachable 548 bytes, dead 0 bytes"), std::string::npos)
        << empty.out;

    // Opening a store does not look at the byte after "VEK", and neither
    // does the check: a file the program reads is not called damaged.
    Bytes other = bytes;
    other[3] = 0x7F;
    write_file("other.vek", other);
    std::vector<collection::ListedCategory> categories;
    ASSERT_EQ(collection::list_categories("other.vek", &categories), Status::Ok);
    EXPECT_EQ(categories.size(), 2u);
    const auto marked = run_cli({"check", "--file", "other.vek"});
    EXPECT_EQ(marked.status, 0) << marked.out << marked.err;
}

TEST(Check, AFileThatCannotBeReadIsAnIoError) {
    TempDir dir;
    std::filesystem::create_directory("folder.vek");
    for (const char* path : {"missing.vek", "folder.vek"}) {
        SCOPED_TRACE(path);
        const auto r = run_cli({"check", "--file", path});
        EXPECT_EQ(r.status, 2) << r.out << r.err;
        EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
    }
    EXPECT_FALSE(file_exists("missing.vek"));
}

}  // namespace

namespace {

// A check reads every byte, back links too, which a change in progress
// leaves out of step for a moment: it waits for the writer to finish
// instead of reading half a change, and says so when the writer does not.
TEST(Check, WaitsForAWriterInsteadOfReadingHalfAChange) {
    TempDir dir;
    ASSERT_EQ(collection::add_category(kDataFileName, "a"), collection::Status::Ok);
    hold_lock_until("go");
    const auto busy = run_cli({"check"});
    EXPECT_EQ(busy.status, 1) << busy.out << busy.err;
    EXPECT_NE(busy.err.find("another program is changing"), std::string::npos) << busy.err;
    EXPECT_EQ(busy.out, "");
    // Released while the check waits: it goes on and reads the file whole.
    std::thread release([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        release_lock("go");
    });
    const auto waited = run_cli({"check"});
    release.join();
    EXPECT_EQ(waited.status, 0) << waited.out << waited.err;
    EXPECT_NE(waited.out.find("sound"), std::string::npos) << waited.out;
}

}  // namespace
