// A full disk, made with a file size limit (RLIMIT_FSIZE, SIGXFSZ ignored,
// so a write past the limit fails with EFBIG or comes up short) in a forked
// child. For every limit from the file's size up to the size the action
// needs, the action must report failure or have completed, the file must
// pass the checker and hold the records before or after; then, with the
// limit lifted, the next action must succeed and the file pass the strict
// checker with everything that reported success.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "catalogue/catalogue.h"
#include "store/vek.h"
#include "tests/reliability/actions.h"
#include "tests/support/checker.h"
#include "tests/support/temp_dir.h"

namespace {

using reliability::Action;
using reliability::Model;
using testing_support::CheckMode;
using K = Action::Kind;

struct Outcome {
    int32_t first = 1;   // status of the action under the limit
    int32_t second = 1;  // status of the action after the limit was lifted
};

// Runs `action` in a child whose files may not grow beyond `limit` bytes,
// copies the file aside as "limited.vek", lifts the limit and runs `then`.
Outcome run_limited(rlim_t limit, const std::function<int32_t()>& action, const Action& then) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{limit, RLIM_INFINITY};
        Outcome out;
        if (setrlimit(RLIMIT_FSIZE, &lim) == 0) {
            out.first = action();
            lim.rlim_cur = RLIM_INFINITY;
            setrlimit(RLIMIT_FSIZE, &lim);
            testing_support::write_file("limited.vek", testing_support::read_file_raw(kDataFileName));
            out.second = reliability::run_action(then);
        }
        if (write(fds[1], &out, sizeof out) != sizeof out) _exit(2);
        _exit(0);
    }
    close(fds[1]);
    Outcome out;
    if (read(fds[0], &out, sizeof out) != sizeof out) out = {};
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return out;
}

struct Case {
    const char* name;
    Action action;
};

TEST(DiskFullTest, FailuresAreReportedAndRoomReturns) {
    testing_support::TempDir dir;
    const auto script = reliability::standard_script();
    for (size_t i = 0; i < 9; ++i) ASSERT_EQ(reliability::run_action(script[i]), VEK_OK);
    const std::vector<uint8_t> prepared = testing_support::read_file_raw(kDataFileName);
    const Model before = testing_support::check_store(prepared, CheckMode::strict).groups;
    const Action then{K::AddCategory, 0, 0, "room again", ""};

    const Case cases[] = {
        {"add category", {K::AddCategory, 0, 0, "full", ""}},
        {"add word", {K::AddWord, 1, 0, "full", "disk"}},
        {"rename category", {K::RenameCategory, 0, 0, "full", ""}},
        {"edit word", {K::EditWord, 0, 1, "full", "disk"}},
        {"delete word", {K::DeleteWord, 0, 0, "", ""}},
    };
    for (const Case& c : cases) {
        const std::vector<Model> states = reliability::action_states(before, c.action);
        // Every byte through the new node's header, then every few bytes
        // of its data, up to room for the largest record an action appends.
        const rlim_t base = prepared.size();
        for (rlim_t limit = base; limit <= base + 36 + 192 + 8; limit += limit < base + 40 ? 1 : 7) {
            SCOPED_TRACE(std::string(c.name) + ", limit " + std::to_string(limit));
            testing_support::write_file(kDataFileName, prepared);
            const Outcome out = run_limited(limit, [&] { return reliability::run_action(c.action); }, then);

            const auto limited = testing_support::check_store_file("limited.vek", CheckMode::strict);
            ASSERT_TRUE(limited.ok()) << limited.report();
            if (out.first == VEK_OK) {
                ASSERT_TRUE(reliability::same_records(limited.groups, states.back()));
            } else {
                ASSERT_TRUE(reliability::same_records(limited.groups, before))
                    << "status " << out.first << ", file holds " << reliability::describe(limited.groups);
            }
            ASSERT_EQ(out.second, VEK_OK);
            const auto after = testing_support::check_store_file(kDataFileName, CheckMode::strict);
            ASSERT_TRUE(after.ok()) << after.report();
            ASSERT_TRUE(reliability::same_records(after.groups, reliability::action_states(limited.groups, then).back()));
        }
        // A deletion appends nothing, so it always has room.
        if (c.action.kind == K::DeleteWord) continue;
        testing_support::write_file(kDataFileName, prepared);
        EXPECT_NE(run_limited(prepared.size(), [&] { return reliability::run_action(c.action); }, then).first, VEK_OK)
            << c.name;
    }
}

// Creating the file on a full disk fails and leaves no file that would
// keep the next start from creating it again.
TEST(DiskFullTest, CreateOnFullDisk) {
    testing_support::TempDir dir;
    const Action add{K::AddCategory, 0, 0, "first", ""};
    for (rlim_t limit : {rlim_t{0}, rlim_t{100}, rlim_t{547}}) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        unlink(kDataFileName);
        const Outcome out = run_limited(limit, [&] { return reliability::run_action(add); }, add);
        EXPECT_NE(out.first, VEK_OK);
        EXPECT_EQ(out.second, VEK_OK) << "a partial file stays in the way";
    }
}

// An import into an existing file on a disk that fills up at any byte of
// what it writes: it reports failure and the readers show the collection
// as before, or it has room and shows everything; with room again, a new
// category shows none of the words of a cut-off import.
TEST(DiskFullTest, AnImportIsWholeOrNotThere) {
    testing_support::TempDir dir;
    reliability::make_bulk_collection();
    const std::vector<uint8_t> prepared = testing_support::read_file_raw(kDataFileName);
    bool readable = false;
    const std::vector<std::string> before = reliability::shown_collection(kDataFileName, &readable);
    ASSERT_TRUE(readable);
    ASSERT_TRUE(reliability::run_bulk(reliability::Bulk::Import));
    const std::vector<std::string> after = reliability::shown_collection(kDataFileName, &readable);
    const rlim_t needed = testing_support::read_file_raw(kDataFileName).size();
    const Action then{K::AddCategory, 0, 0, "room again", ""};
    long refused = 0;
    // A step that meets headers, data and every alignment in turn.
    for (rlim_t limit = prepared.size(); limit <= needed + 17; limit += 17) {
        SCOPED_TRACE("limit " + std::to_string(limit));
        testing_support::write_file(kDataFileName, prepared);
        const Outcome out = run_limited(limit, [] { return reliability::run_bulk(reliability::Bulk::Import) ? VEK_OK : VEK_EIO; }, then);
        const auto limited = testing_support::check_store_file("limited.vek", CheckMode::recovery);
        ASSERT_TRUE(limited.ok()) << limited.report();
        const std::vector<std::string> shown = reliability::shown_collection("limited.vek", &readable);
        ASSERT_TRUE(readable);
        if (out.first == VEK_OK) {
            ASSERT_EQ(shown, after);
        } else {
            ++refused;
            ASSERT_EQ(shown, before);
        }
        ASSERT_EQ(out.second, VEK_OK);
        // The category added with room again has no words.
        const std::vector<std::string> resumed = reliability::shown_collection(kDataFileName, &readable);
        ASSERT_TRUE(readable);
        ASSERT_FALSE(resumed.empty());
        EXPECT_EQ(resumed.back().rfind("  ", 0), std::string::npos) << resumed.back();
    }
    EXPECT_GT(refused, 0);
    std::printf("[ disk     ] import: %ld limits refused, each as before\n", refused);
}

}  // namespace
