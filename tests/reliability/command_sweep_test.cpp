// Every command of the main window with its Nth stdio call failing, for
// every N until the command runs through: the person sees at most one
// message, and it is one of the command's own failure messages (never the
// copy's success after a failure); the file passes the checker; and it
// holds the records as they were before the command or as they are after.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "store/vek.h"
#include "tests/support/checker.h"
#include "tests/support/fault_io.h"
#include "tests/support/records.h"
#include "tests/support/scripted.h"
#include "tests/support/sjis_text.h"
#include "tests/support/temp_dir.h"
#include "ui/pelumo_dlg.h"
#include "ui/resource.h"
#include "ui/texts.h"

using testing_support::CheckMode;
using testing_support::check_store_file;
using testing_support::Record;

namespace {

struct Command {
    const char* name;
    int button;
    int dialog;                             // entry dialog first, 0 for none
    std::vector<const char*> failures;      // the command's own messages
    bool may_fail_silently;                 // a row of its table shows nothing
};

// Messages that the refresh after a successful change may show.
const std::vector<const char*> kRefreshMessages = {texts::kMsgCannotOpenOrCreate, texts::kMsgComboRefreshFailed,
                                                   texts::kMsgListRefreshFailed, texts::kMsgFileDamaged};

const Command kCommands[] = {
    {"CategoryAdd", IDC_CATEGORY_ADD, IDD_ADD_CATEGORY,
     {texts::kMsgCategoryAddFailed, texts::kMsgCannotOpenOrCreate}, false},
    {"CategoryEdit", IDC_CATEGORY_EDIT, IDD_EDIT_CATEGORY, {texts::kMsgCategoryEditFailed, texts::kMsgCannotOpen},
     false},
    {"CategoryDelete", IDC_CATEGORY_DELETE, 0, {texts::kMsgCategoryDeleteFailed, texts::kMsgCannotOpen}, false},
    {"WordAdd", IDC_WORD_ADD, IDD_ADD_WORD, {texts::kMsgWordAddFailed, texts::kMsgCannotOpenOrCreate}, false},
    {"WordEdit", IDC_WORD_EDIT, IDD_EDIT_WORD, {texts::kMsgWordEditFailed, texts::kMsgCannotOpenOrCreate}, true},
    {"WordDelete", IDC_WORD_DELETE, 0, {texts::kMsgWordDeleteFailed, texts::kMsgCannotOpenShort}, false},
    {"CopyBody", IDC_COPY_BODY, 0, {texts::kMsgCopyFailed, texts::kMsgCannotOpenShort}, true},
};

bool contains(const std::vector<const char*>& list, const std::string& text) {
    return std::any_of(list.begin(), list.end(), [&](const char* m) { return text == m; });
}

void add_category(VekHandle* h, int32_t id, const char* name) {
    const auto bytes = testing_support::category_bytes(id, name);
    ASSERT_EQ(vek_insert(h, kCategoryGroup, kCategoryRecordSize, bytes.data()), VEK_OK);
}

void add_word(VekHandle* h, int32_t id, const char* title, const char* body) {
    const auto bytes = testing_support::word_bytes(title, body);
    ASSERT_EQ(vek_insert(h, id, kWordRecordSize, bytes.data()), VEK_OK);
}

// Two categories with interleaved words, the second word of the first
// category selected: every command has heads, members and neighbours.
std::vector<uint8_t> make_collection() {
    VekHandle h{};
    EXPECT_EQ(vek_create(kDataFileName, &h), VEK_OK);
    add_category(&h, 1, "one");
    add_word(&h, 1, "a", "body a");
    add_category(&h, 2, "two");
    add_word(&h, 2, "x", "body x");
    add_word(&h, 1, "b", "body b");
    add_word(&h, 1, "c", "body c");
    vek_close(&h);
    return testing_support::read_file(kDataFileName);
}

// The records of every group, the form "before" and "after" compare in.
using Contents = std::vector<std::pair<int32_t, std::vector<Record>>>;

Contents contents(const testing_support::CheckResult& result) {
    Contents out;
    for (const auto& g : result.groups) out.push_back({g.key, g.records});
    std::sort(out.begin(), out.end());
    return out;
}

// Deleting a category removes its record first and then its words' group
// with one link write: cut short in between, it leaves the file as after
// the delete but for that group, which no category names any more.
bool category_gone_group_left(const Contents& before, const Contents& after, const Contents& now, int32_t id) {
    Contents expected = after;
    for (const auto& group : before)
        if (group.first == id) expected.push_back(group);
    std::sort(expected.begin(), expected.end());
    return now == expected;
}

struct Outcome {
    std::vector<scripted::Prompt> shown;
    bool exited = false;
    std::optional<std::string> clipboard;
    long calls = 0;  // stdio calls the command made
    bool asked_again = false;  // the entry dialog opened a second time
};

// Runs the command once on a fresh copy of the collection, with the stdio
// call `fail_at` failing (0: none).
Outcome run_command(const Command& command, const std::vector<uint8_t>& collection, long fail_at, bool persistent) {
    testing_support::write_file(kDataFileName, collection);
    scripted::System sys;
    sys.answer_messages_freely = true;
    CPelumoDlg dlg(nullptr);
    scripted::Window& w = sys.Open(dlg);
    w.list(IDC_WORD_LIST).SetCurSel(1);
    Outcome run;
    if (command.dialog) {
        sys.ExpectDialog(command.dialog, [](scripted::Window& d) {
            for (int id : {IDC_NAME_EDIT, IDC_TITLE_EDIT, IDC_BODY_EDIT}) d.edit(id).text = "new";
            return winsys::IDOK;
        });
        // A change that fails opens the dialog again with what was typed;
        // the sweep cancels it there.
        sys.ExpectDialog(command.dialog, [&run](scripted::Window& d) {
            run.asked_again = true;
            // The edits the dialog has hold what was typed.
            const int tmpl = d.dialog().Template().id;
            const bool names = tmpl == IDD_ADD_CATEGORY || tmpl == IDD_EDIT_CATEGORY;
            if (names) {
                EXPECT_EQ(d.edit(IDC_NAME_EDIT).text, "new");
            } else {
                EXPECT_EQ(d.edit(IDC_TITLE_EDIT).text, "new");
                EXPECT_EQ(d.edit(IDC_BODY_EDIT).text, "new");
            }
            return winsys::IDCANCEL;
        });
    }
    const long streams = fault_io::open_streams();
    fault_io::arm(fail_at, persistent);
    try {
        w.Click(command.button);
    } catch (const scripted::ProcessExit&) {
        run.exited = true;
    }
    run.calls = fault_io::calls();
    fault_io::disarm();
    EXPECT_EQ(fault_io::open_streams(), streams) << "a file was left open";
    run.shown = sys.shown;
    run.clipboard = sys.clipboard;
    // A fault before the entry dialog ends the command before it opens; a
    // change that goes through leaves the second dialog unasked.
    sys.DropExpected();
    return run;
}

class CommandSweep : public ::testing::TestWithParam<Command> {};

TEST_P(CommandSweep, EveryFailingCallShowsTheCommandsMessageAndLosesNothing) {
    const Command& command = GetParam();
    testing_support::TempDir dir;
    const std::vector<uint8_t> collection = make_collection();
    const auto before = contents(check_store_file(kDataFileName, CheckMode::strict));
    // Read-only handles read from a map of the file; a second round refuses
    // the maps, so that their reads go through the streams and fail there.
    for (const bool through_streams : {false, true}) {
        SCOPED_TRACE(through_streams ? "read-only handles read through their streams" : "read-only handles map the file");
        const fault_io::MapsRefused maps(through_streams);

        const Outcome clean = run_command(command, collection, 0, false);
        const long calls = clean.calls;
        ASSERT_GT(calls, 0);
        ASSERT_FALSE(clean.asked_again) << command.name << " asked again without a fault";
        const auto after_result = check_store_file(kDataFileName, CheckMode::strict);
        ASSERT_TRUE(after_result.ok()) << after_result.report();
        const auto after = contents(after_result);
        for (const auto& p : clean.shown) {
            ASSERT_FALSE(contains(command.failures, p.text)) << command.name << " fails without a fault";
        }

        for (bool persistent : {false, true}) {
            for (long n = 1; n <= calls; ++n) {
                SCOPED_TRACE(std::string(command.name) + " call " + std::to_string(n) +
                             (persistent ? " and all later" : " alone"));
                const Outcome run = run_command(command, collection, n, persistent);

                std::vector<std::string> messages;
                for (const auto& p : run.shown) {
                    if (p.kind != scripted::Prompt::Kind::Dialog && p.text != texts::kMsgConfirmCategoryDelete &&
                        p.text != texts::kMsgConfirmWordDelete)
                        messages.push_back(p.text);
                }
                std::string said;
                for (const auto& m : messages) said += " \"" + testing_support::utf8(m) + "\"";
                SCOPED_TRACE("shown:" + said);
                // One message of the command's own at most; after a change that
                // went through, the refresh may add its own alerts.
                long own = 0;
                for (const std::string& m : messages) {
                    if (contains(command.failures, m)) {
                        ++own;
                    } else {
                        EXPECT_TRUE(contains(kRefreshMessages, m) || m == texts::kMsgCopied)
                            << "a message that is not the command's";
                    }
                }
                EXPECT_LE(own, 1) << "more than one message of the command's";
                const bool failed_visibly = own > 0;
                // A failure after the entry dialog was filled in gives back
                // what was typed.
                long dialogs = 0;
                for (const auto& p : run.shown) dialogs += p.kind == scripted::Prompt::Kind::Dialog;
                if (command.dialog && dialogs > 0 && failed_visibly && !run.exited) {
                    EXPECT_TRUE(run.asked_again) << "the typed text was dropped";
                }
                if (failed_visibly) {
                    EXPECT_FALSE(run.clipboard) << "copied although a failure was shown";
                    EXPECT_FALSE(contains({texts::kMsgCopied}, messages.back())) << "success after a failure";
                }

                const auto result = check_store_file(kDataFileName, CheckMode::recovery);
                ASSERT_TRUE(result.ok()) << result.report();
                const auto now = contents(result);
                ASSERT_TRUE(now == before || now == after || (command.button == IDC_CATEGORY_DELETE &&
                                                              category_gone_group_left(before, after, now, 1)))
                    << "records neither as before nor as after";
                if (now == before && before != after && !failed_visibly && !command.may_fail_silently) {
                    ADD_FAILURE() << "the change did not happen and nothing said so";
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandSweep, ::testing::ValuesIn(kCommands),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
