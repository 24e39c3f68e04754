// Catalogue-level actions with their Nth stdio call of one kind failing,
// for every N until the action runs without meeting the failure, once with
// a single failure and once with every later call failing too (a dead
// disk). Each run must report failure unless only a close failed after the
// work was done; the file must pass the checker in recovery mode and show
// the records before the action, after it, or (for the actions made of
// several store operations: a rewrite, a category with its words) after one
// of those operations. A rewrite cut between its insert and its delete
// therefore shows the new record in front of the old one: nothing is lost,
// and the old record can be deleted again.
#include <gtest/gtest.h>

#include <string>

#include "catalogue/catalogue.h"
#include "store/vek.h"
#include "tests/reliability/actions.h"
#include "tests/support/checker.h"
#include "tests/support/fault_io.h"
#include "tests/support/temp_dir.h"

namespace {

using fault_io::Call;
using reliability::Action;
using reliability::Model;
using testing_support::CheckMode;
using K = Action::Kind;

const Call kKinds[] = {Call::fopen, Call::fclose, Call::fseek,  Call::ftell, Call::fread,
                       Call::fwrite, Call::fflush, Call::mmap, Call::sync};

const char* name_of(Call kind) {
    static const char* const names[] = {"fopen",  "fclose", "fseek", "ftell",    "fread",
                                        "fwrite", "fflush", "mmap",  "fdatasync"};
    return names[static_cast<int>(kind)];
}

class IoFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The first twelve actions of the standard script: three
        // categories, words in two of them, rewritten heads and members.
        const auto script = reliability::standard_script();
        for (size_t i = 0; i < 12; ++i) ASSERT_EQ(reliability::run_action(script[i]), VEK_OK);
        prepared_ = testing_support::read_file_raw(kDataFileName);
        const auto check = testing_support::check_store(prepared_, CheckMode::strict);
        ASSERT_TRUE(check.ok()) << check.report();
        before_ = check.groups;
    }

    void restore() { testing_support::write_file(kDataFileName, prepared_); }

    testing_support::TempDir dir_;
    std::vector<uint8_t> prepared_;
    Model before_;
};

struct ActionCase {
    const char* name;
    Action action;
};

const ActionCase kActions[] = {
    {"add category", {K::AddCategory, 0, 0, "new", ""}},
    {"add word to a group", {K::AddWord, 0, 0, "t", "b"}},
    {"add first word of a category", {K::AddWord, 2, 0, "t", "b"}},
    {"rename head category", {K::RenameCategory, 0, 0, "renamed", ""}},
    {"rename last category", {K::RenameCategory, 2, 0, "renamed", ""}},
    {"edit head word", {K::EditWord, 0, 0, "t", "b"}},
    {"edit member word", {K::EditWord, 0, 1, "t", "b"}},
    {"delete head word", {K::DeleteWord, 0, 0, "", ""}},
    {"delete last word", {K::DeleteWord, 0, 2, "", ""}},
    {"delete category with words", {K::DeleteCategory, 0, 0, "", ""}},
    {"delete category in the middle", {K::DeleteCategory, 1, 0, "", ""}},
};

TEST_F(IoFaultTest, EveryFailingCallLeavesBeforeOrAfter) {
    for (const ActionCase& c : kActions) {
        const std::vector<Model> states = reliability::action_states(before_, c.action);
        for (const Call kind : kKinds) {
            for (const bool persistent : {false, true}) {
                bool completed = false;
                for (long n = 1; n <= 200 && !completed; ++n) {
                    SCOPED_TRACE(std::string(c.name) + ", " + name_of(kind) + " #" + std::to_string(n) +
                                 (persistent ? " and later" : ""));
                    restore();
                    fault_io::arm(kind, n, persistent);
                    const int32_t rc = reliability::run_action(c.action);
                    const bool fired = fault_io::fired();
                    fault_io::disarm();

                    const auto check = testing_support::check_store_file(kDataFileName, CheckMode::recovery);
                    ASSERT_TRUE(check.ok()) << check.report();
                    if (!fired) {
                        ASSERT_EQ(rc, VEK_OK);
                        ASSERT_TRUE(reliability::same_records(check.groups, states.back()));
                        completed = true;
                        break;
                    }
                    if (rc == VEK_OK) {
                        // Only a close that came after the work may fail
                        // unseen, and a refused map, after which the handle
                        // reads through its stream.
                        EXPECT_TRUE(kind == Call::fclose || kind == Call::mmap);
                        EXPECT_TRUE(reliability::same_records(check.groups, states.back()))
                            << reliability::describe(check.groups);
                        continue;
                    }
                    bool known = reliability::same_records(check.groups, before_);
                    for (const Model& m : states) known = known || reliability::same_records(check.groups, m);
                    ASSERT_TRUE(known) << "status " << rc << ", file holds " << reliability::describe(check.groups);
                }
                EXPECT_TRUE(completed);
            }
        }
    }
}

// After a failed action the same action, run again without faults,
// succeeds on whatever the failure left, and nothing reported before is
// lost on the way.
TEST_F(IoFaultTest, RetryAfterFailureSucceeds) {
    for (const ActionCase& c : kActions) {
        const Model final_state = reliability::action_states(before_, c.action).back();
        for (long n = 1; n <= 200; ++n) {
            SCOPED_TRACE(std::string(c.name) + ", call #" + std::to_string(n));
            restore();
            fault_io::arm(n, true);
            const int32_t rc = reliability::run_action(c.action);
            const bool fired = fault_io::fired();
            fault_io::disarm();
            if (!fired) break;
            auto check = testing_support::check_store_file(kDataFileName, CheckMode::recovery);
            ASSERT_TRUE(check.ok()) << check.report();
            // Done although reported as failed (the data reached the file
            // at the close): nothing to retry.
            if (rc == VEK_OK || reliability::same_records(check.groups, final_state)) continue;
            // A rewrite cut after its insert shows old and new; the retry
            // then works on the new record (same position), which is fine.
            Model model = check.groups;
            ASSERT_EQ(reliability::run_action(c.action), VEK_OK);
            model = reliability::action_states(model, c.action).back();
            check = testing_support::check_store_file(kDataFileName, CheckMode::recovery);
            ASSERT_TRUE(check.ok()) << check.report();
            ASSERT_TRUE(reliability::same_records(check.groups, model)) << reliability::describe(check.groups);
        }
    }
}

// The read-only procedures: a failure is reported, a success is right.
TEST_F(IoFaultTest, CategoryIdsAreRightOrReportedAsFailures) {
    int32_t expected_next = 0;
    ASSERT_EQ(next_category_id(&expected_next), VEK_OK);
    std::vector<int32_t> expected_ids;
    for (int32_t i = 0;; ++i) {
        int32_t id = 0;
        if (category_id_at(i, &id) != VEK_OK) break;
        expected_ids.push_back(id);
    }
    ASSERT_EQ(expected_ids.size(), 3u);
    for (const Call kind : kKinds) {
        for (long n = 1; n <= 100; ++n) {
            SCOPED_TRACE(std::string(name_of(kind)) + " #" + std::to_string(n));
            fault_io::arm(kind, n);
            int32_t next = 0;
            const int32_t rc_next = next_category_id(&next);
            std::vector<int32_t> rcs, ids;
            for (int32_t i = 0; i < 3; ++i) {
                int32_t id = 0;
                rcs.push_back(category_id_at(i, &id));
                ids.push_back(id);
            }
            const bool fired = fault_io::fired();
            fault_io::disarm();
            const bool close_only = kind == Call::fclose;
            if (rc_next == VEK_OK) EXPECT_EQ(next, expected_next);
            else EXPECT_TRUE(fired);
            for (int32_t i = 0; i < 3; ++i) {
                if (rcs[size_t(i)] == VEK_OK) EXPECT_EQ(ids[size_t(i)], expected_ids[size_t(i)]);
                else EXPECT_TRUE(fired);
            }
            if (fired && !close_only) {
                // Exactly one call failed; exactly one procedure must say
                // so, unless the call was a map, which the handle does
                // without by reading through its stream.
                int failures = rc_next != VEK_OK;
                for (const int32_t rc : rcs) failures += rc != VEK_OK;
                EXPECT_EQ(failures, kind == Call::mmap ? 0 : 1);
            }
            if (!fired) break;
        }
    }
    EXPECT_EQ(testing_support::read_file_raw(kDataFileName), prepared_);
}

}  // namespace
