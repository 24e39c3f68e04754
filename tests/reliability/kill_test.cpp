// The standard action script is killed with SIGKILL at its Nth write system
// call, for N = 1, 2, ... until it runs to the end. strace's fault injection
// delivers the signal on entry to the Nth write, so the kill lands between
// two of the store's writes to the operating system (each seek that follows
// buffered output, and each flush, is one write). After every kill the file
// must pass the checker in recovery mode, hold every action that reported
// success, and show the interrupted action not at all, completely, or cut
// after one of its store operations; and the program must be able to go on
// working with it.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "catalogue/collection.h"
#include "store/vek.h"
#include "tests/reliability/actions.h"
#include "tests/support/checker.h"
#include "tests/support/kill_at.h"
#include "tests/support/temp_dir.h"

namespace {

using reliability::Action;
using reliability::Model;
using testing_support::CheckMode;

int32_t read_progress(const std::string& path) {
    int32_t done = -1;
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd >= 0 && read(fd, &done, sizeof done) != sizeof done) done = -1;
    if (fd >= 0) close(fd);
    return done;
}

void reset_progress(const std::string& path) {
    const int32_t zero = 0;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, &zero, sizeof zero), static_cast<ssize_t>(sizeof zero));
    close(fd);
}

bool matches_any(const Model& found, const Model& done, const std::vector<Model>& partial) {
    if (reliability::same_records(found, done)) return true;
    for (const Model& m : partial)
        if (reliability::same_records(found, m)) return true;
    return false;
}

// Actions that do not depend on what the interrupted one left behind.
std::vector<Action> resume_script(const Model& found) {
    using K = Action::Kind;
    int32_t categories = 0;
    for (const auto& g : found)
        if (g.key == kCategoryGroup) categories = static_cast<int32_t>(g.records.size());
    return {
        {K::AddCategory, 0, 0, "after the kill", ""},
        {K::AddWord, categories, 0, "kept", "safe"},
        {K::RenameCategory, categories, 0, "renamed after the kill", ""},
        {K::EditWord, categories, 0, "edited", "after the kill"},
    };
}

TEST(KillTest, EveryWriteOfTheScriptLeavesAllReportedWork) {
    ASSERT_TRUE(testing_support::have_strace()) << "the kill test needs strace (scripts/install-deps.sh installs it)";
    const std::vector<Action> script = reliability::standard_script();
    // models[k]: the file after k complete actions.
    std::vector<Model> models(1);
    for (const Action& a : script) models.push_back(reliability::action_states(models.back(), a).back());

    long kills = 0;
    bool completed = false;
    for (long n = 1; n <= 5000 && !completed; ++n) {
        SCOPED_TRACE("killed at write " + std::to_string(n));
        testing_support::TempDir dir;
        const std::string progress = dir.path() + "/progress";
        reset_progress(progress);
        const int status = testing_support::run_killed_at("write", n, {PELUMO_KILL_CHILD, dir.path(), progress});
        const int32_t done = read_progress(progress);
        ASSERT_GE(done, 0);
        ASSERT_LE(done, static_cast<int32_t>(script.size()));
        if (WIFEXITED(status)) {
            ASSERT_EQ(WEXITSTATUS(status), 0) << "the script failed without a kill";
            ASSERT_EQ(done, static_cast<int32_t>(script.size()));
            const auto check = testing_support::check_store_file(kDataFileName, CheckMode::strict);
            ASSERT_TRUE(check.ok()) << check.report();
            EXPECT_TRUE(reliability::same_records(check.groups, models.back()));
            completed = true;
            break;
        }
        ASSERT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) ||
                    (WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGKILL))
            << "status " << status;
        ++kills;

        const std::vector<uint8_t> bytes = testing_support::read_file_raw(kDataFileName);
        if (done == 0 && bytes.size() < 548) {
            // Killed while the very first action created the file: its one
            // write never happened, and the next start makes it a store.
            ASSERT_TRUE(bytes.empty()) << bytes.size() << " bytes of a new file";
            VekHandle h{};
            ASSERT_EQ(vek_create(kDataFileName, &h), VEK_OK);
            vek_close(&h);
            continue;
        }
        const auto check = testing_support::check_store(bytes, CheckMode::recovery);
        ASSERT_TRUE(check.ok()) << check.report();
        const auto partial = reliability::action_states(models[static_cast<size_t>(done)], script[static_cast<size_t>(done)]);
        ASSERT_TRUE(matches_any(check.groups, models[static_cast<size_t>(done)], partial))
            << "after " << done << " actions the file holds " << reliability::describe(check.groups)
            << "\nexpected " << reliability::describe(models[static_cast<size_t>(done)]);

        // The program goes on with the file it finds.
        Model model = check.groups;
        for (const Action& a : resume_script(model)) {
            ASSERT_EQ(reliability::run_action(a), VEK_OK) << "resuming after " << done << " actions";
            model = reliability::action_states(model, a).back();
        }
        const auto resumed = testing_support::check_store_file(kDataFileName, CheckMode::recovery);
        ASSERT_TRUE(resumed.ok()) << resumed.report();
        ASSERT_TRUE(reliability::same_records(resumed.groups, model))
            << "after resuming the file holds " << reliability::describe(resumed.groups) << "\nexpected "
            << reliability::describe(model);
    }
    EXPECT_TRUE(completed);
    EXPECT_GT(kills, static_cast<long>(script.size()));
}

// The procedures that change many records at once, each killed at its Nth
// write for N = 1, 2, ... until it runs through: an import into an existing
// file, the delete of a category of kLargeCategory words and a compaction.
// After every kill the readers show the collection as before or as after,
// the file passes the checker in recovery mode, and a category added then
// shows no words of the interrupted procedure.
TEST(KillTest, EveryWriteOfABulkProcedureLeavesBeforeOrAfter) {
    ASSERT_TRUE(testing_support::have_strace()) << "the kill test needs strace (scripts/install-deps.sh installs it)";
    using reliability::Bulk;
    struct Case {
        const char* name;
        const char* argument;
        Bulk procedure;
    } const cases[] = {
        {"import into an existing file", "import", Bulk::Import},
        {"delete a category of many words", "delete-category", Bulk::DeleteLargeCategory},
        {"compact", "compact", Bulk::Compact},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> before, after;
        {
            testing_support::TempDir dir;
            reliability::make_bulk_collection();
            bool readable = false;
            before = reliability::shown_collection(kDataFileName, &readable);
            ASSERT_TRUE(readable);
            ASSERT_TRUE(reliability::run_bulk(c.procedure));
            after = reliability::shown_collection(kDataFileName, &readable);
            ASSERT_TRUE(readable);
        }
        long kills = 0;
        bool completed = false;
        for (long n = 1; n <= 200 && !completed; ++n) {
            SCOPED_TRACE("killed at write " + std::to_string(n));
            testing_support::TempDir dir;
            reliability::make_bulk_collection();
            const std::string progress = dir.path() + "/progress";
            reset_progress(progress);
            const int status =
                testing_support::run_killed_at("write", n, {PELUMO_KILL_CHILD, dir.path(), progress, c.argument});
            const bool done = read_progress(progress) == 1;
            if (WIFEXITED(status) && WEXITSTATUS(status) != 128 + SIGKILL) {
                ASSERT_EQ(WEXITSTATUS(status), 0) << "the procedure failed without a kill";
                completed = true;
            } else {
                ++kills;
            }
            const auto check = testing_support::check_store_file(kDataFileName, CheckMode::recovery);
            ASSERT_TRUE(check.ok()) << check.report();
            bool readable = false;
            const std::vector<std::string> now = reliability::shown_collection(kDataFileName, &readable);
            ASSERT_TRUE(readable);
            if (done) {
                ASSERT_EQ(now, after);
            } else {
                ASSERT_TRUE(now == before || now == after) << "neither before nor after";
            }
            // Nothing the cut-off procedure wrote comes back under a new id.
            int32_t id = 0;
            ASSERT_EQ(collection::add_category(kDataFileName, "after the kill", &id), collection::Status::Ok);
            std::vector<int32_t> words;
            ASSERT_EQ(collection::list_word_nodes(kDataFileName, id, &words), collection::Status::Ok);
            EXPECT_TRUE(words.empty());
        }
        EXPECT_TRUE(completed);
        EXPECT_GT(kills, 0);
        std::printf("[ kill     ] %s: %ld kills, each before or after\n", c.name, kills);
    }
}

}  // namespace
