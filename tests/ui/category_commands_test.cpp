/*
 * Drives the add, rename and delete commands for categories through a scripted window, then checks
 * the controls and the data file. A test usually lays down a store with MakeStore, opens the
 * window with Start, registers the dialogs and boxes it expects and clicks a button. The
 * registered scripts supply the user's answers, so they have to be in place before the click, in
 * the order in which they will come up. For failures, fault_io is armed only around the click,
 * which keeps the setup and the reading back out of its reach.
 */
#include <sys/stat.h>

#include "tests/support/fault_io.h"
#include "tests/ui/ui_fixture.h"
#include "ui/open_failure.h"

using winsys::Buttons;

namespace {

// Enters a name and leaves the dialog by `button`. With IDCANCEL the name is still supplied, so a
// cancel test also shows that typed text is dropped.
scripted::DialogScript Name(std::string name, int button = winsys::IDOK) {
    return Fill({{IDC_NAME_EDIT, std::move(name)}}, button);
}

}  // namespace

// No store is made first, so the add command also has to create the data file.
TEST_F(UiTest, AddingTheFirstCategoryGivesIdOne) {
    scripted::Window& w = Start();
    sys.ExpectDialog(IDD_ADD_CATEGORY, Name(sjis("仕事")));
    w.Click(IDC_CATEGORY_ADD);
    EXPECT_EQ(Categories(), (std::vector<Category>{{1, sjis("仕事")}}));
    EXPECT_EQ(combo(w).items, std::vector<std::string>{sjis("仕事")});
    EXPECT_EQ(combo(w).GetCurSel(), 0);
    EXPECT_EQ(list(w).GetCount(), 0);
    // 548 bytes are the 512-byte header and the 36-byte anchor node; the new record adds a 36-byte
    // node header and 68 bytes of data, 652 in all.
    EXPECT_EQ(testing_support::read_file(kDataFileName).size(), 548u + 36 + 68);
}

TEST_F(UiTest, AddingSelectsTheNewLastCategory) {
    MakeStore({{1, "a"}, {4, "b"}, {2, "c"}}, {{1, {"w", ""}}});
    scripted::Window& w = Start();
    ASSERT_EQ(list(w).GetCount(), 1);
    sys.ExpectDialog(IDD_ADD_CATEGORY, Name("d"));
    w.Click(IDC_CATEGORY_ADD);
    // The new id is the largest one plus one: with ids 1, 4 and 2 it is 5. Counting the categories
    // would give 4, which is taken.
    EXPECT_EQ(Categories().back(), (Category{5, "d"}));
    // Positions count from 0 in stored order, so the fourth category sits at 3 whatever its id.
    EXPECT_EQ(combo(w).GetCurSel(), 3);
    EXPECT_EQ(list(w).GetCount(), 0);
    EXPECT_EQ(list(w).GetCurSel(), -1);
}

TEST_F(UiTest, CancelledAddChangesNothing) {
    MakeStore({{1, "a"}});
    // Read before the window opens, so the comparison at the end also shows that starting the
    // program writes nothing.
    const auto before = testing_support::read_file(kDataFileName);
    scripted::Window& w = Start();
    sys.ExpectDialog(IDD_ADD_CATEGORY, Name("x", winsys::IDCANCEL));
    w.Click(IDC_CATEGORY_ADD);
    EXPECT_EQ(testing_support::read_file(kDataFileName), before);
}

// Words belong to a category by its id, so a rename must leave the id at 1; otherwise both words
// would drop out of the list.
TEST_F(UiTest, RenamingTheFirstCategoryKeepsItsPlaceIdAndWords) {
    MakeStore({{1, "a"}, {2, "b"}}, {{1, {"w1", ""}}, {1, {"w2", ""}}});
    scripted::Window& w = Start();
    sys.ExpectDialog(IDD_EDIT_CATEGORY, [](scripted::Window& d) {
        // The edit opens with the current name, focused.
        EXPECT_EQ(d.edit(IDC_NAME_EDIT).text, "a");
        EXPECT_TRUE(d.edit(IDC_NAME_EDIT).focused);
        d.edit(IDC_NAME_EDIT).text.clear();
        d.edit(IDC_NAME_EDIT).Type(sjis("新しい名前"));
        return winsys::IDOK;
    });
    w.Click(IDC_CATEGORY_EDIT);
    EXPECT_EQ(Categories(), (std::vector<Category>{{1, sjis("新しい名前")}, {2, "b"}}));
    EXPECT_EQ(Words(1).size(), 2u);
    EXPECT_EQ(combo(w).items[0], sjis("新しい名前"));
    EXPECT_EQ(combo(w).GetCurSel(), 0);
}

TEST_F(UiTest, RenameWithCancelOrWithoutSelectionDoesNothing) {
    MakeStore({{1, "a"}});
    const auto before = testing_support::read_file(kDataFileName);
    scripted::Window& w = Start();
    sys.ExpectDialog(IDD_EDIT_CATEGORY, Name("x", winsys::IDCANCEL));
    w.Click(IDC_CATEGORY_EDIT);
    // With nothing selected, neither command may ask anything: no dialog or box is registered for
    // the next two clicks.
    combo(w).SetCurSel(-1);
    w.Click(IDC_CATEGORY_EDIT);
    w.Click(IDC_CATEGORY_DELETE);
    EXPECT_EQ(testing_support::read_file(kDataFileName), before);
}

TEST_F(UiTest, DeletingACategoryRemovesItsWordsThenItsRecord) {
    // The words of the two categories are interleaved, so the delete has to pick them by category
    // and not by their place in the input.
    MakeStore({{1, "a"}, {2, "b"}}, {{2, {"x", ""}}, {1, {"w", ""}}, {2, {"y", ""}}, {2, {"z", ""}}});
    scripted::Window& w = Start();
    // Takes a position, not an id: position 1 is the category with id 2.
    w.SelectCategory(IDC_CATEGORY_COMBO, 1);
    sys.ExpectBox(texts::kCaptionConfirm, texts::kMsgConfirmCategoryDelete, Buttons::OkCancel);
    w.Click(IDC_CATEGORY_DELETE);
    EXPECT_EQ(Categories(), (std::vector<Category>{{1, "a"}}));
    EXPECT_TRUE(Words(2).empty());
    EXPECT_EQ(Words(1).size(), 1u);
    // The selection falls back to the remaining category and its one word is listed, but no word
    // is selected.
    EXPECT_EQ(combo(w).GetCurSel(), 0);
    EXPECT_EQ(list(w).GetCount(), 1);
    EXPECT_EQ(list(w).GetCurSel(), -1);
}

// Once id 2 is deleted, the largest id left is 1, so the next category is given 2 again. Any word
// left behind under id 2 would turn up in the new category's list.
TEST_F(UiTest, ADeletedLargestIdComesBackWithoutWords) {
    MakeStore({{1, "a"}, {2, "b"}}, {{2, {"old", ""}}});
    scripted::Window& w = Start();
    w.SelectCategory(IDC_CATEGORY_COMBO, 1);
    sys.ExpectBox(texts::kCaptionConfirm, texts::kMsgConfirmCategoryDelete, Buttons::OkCancel);
    w.Click(IDC_CATEGORY_DELETE);
    sys.ExpectDialog(IDD_ADD_CATEGORY, Name("new"));
    w.Click(IDC_CATEGORY_ADD);
    EXPECT_EQ(Categories(), (std::vector<Category>{{1, "a"}, {2, "new"}}));
    EXPECT_EQ(list(w).GetCount(), 0);
}

TEST_F(UiTest, DeletingTheLastCategoryEmptiesBothControls) {
    MakeStore({{1, "a"}}, {{1, {"w", ""}}});
    scripted::Window& w = Start();
    sys.ExpectBox(texts::kCaptionConfirm, texts::kMsgConfirmCategoryDelete, Buttons::OkCancel);
    w.Click(IDC_CATEGORY_DELETE);
    EXPECT_EQ(combo(w).GetCount(), 0);
    EXPECT_EQ(list(w).GetCount(), 0);
    EXPECT_TRUE(Categories().empty());
}

TEST_F(UiTest, TheCategoryDeleteConfirmationNamesItAndCountsItsWords) {
    MakeStore({{1, sjis("挨拶")}, {2, "b"}}, {{1, {"x", ""}}, {2, {"w", ""}}, {1, {"y", ""}}, {1, {"z", ""}}});
    scripted::Window& w = Start();
    struct {
        int position;
        std::string detail;
    } cases[] = {
        {0, texts::kDetailCategoryDelete + sjis("挨拶") + texts::kDetailNameEnd + "\n" + texts::kDetailWordsGoBefore +
                "3" + texts::kDetailWordsGoAfter},
        {1, texts::kDetailCategoryDelete + std::string("b") + texts::kDetailNameEnd + "\n" +
                texts::kDetailWordsGoBefore + "1" + texts::kDetailWordsGoAfter},
    };
    // Each box is answered with cancel, so the store stays whole and the second case still finds
    // its word.
    for (const auto& c : cases) {
        w.SelectCategory(IDC_CATEGORY_COMBO, c.position);
        sys.ExpectBox(texts::kCaptionConfirm, texts::kMsgConfirmCategoryDelete, Buttons::OkCancel, winsys::IDCANCEL);
        // Emptied before each click, so that entry 0 is the box this click brings up.
        sys.shown.clear();
        w.Click(IDC_CATEGORY_DELETE);
        ASSERT_EQ(sys.shown.size(), 1u);
        EXPECT_EQ(sys.shown[0].detail, c.detail);
    }
    // A category without words says so.
    sys.ExpectDialog(IDD_ADD_CATEGORY, Name("new"));
    w.Click(IDC_CATEGORY_ADD);
    sys.ExpectBox(texts::kCaptionConfirm, texts::kMsgConfirmCategoryDelete, Buttons::OkCancel, winsys::IDCANCEL);
    sys.shown.clear();
    // The category just added is already selected, so the delete applies to it without a call to
    // SelectCategory.
    w.Click(IDC_CATEGORY_DELETE);
    ASSERT_EQ(sys.shown.size(), 1u);
    EXPECT_EQ(sys.shown[0].detail,
              texts::kDetailCategoryDelete + std::string("new") + texts::kDetailNameEnd + "\n" + texts::kDetailNoWords);
}

TEST_F(UiTest, CancelledDeleteKeepsTheCategory) {
    MakeStore({{1, "a"}}, {{1, {"w", ""}}});
    const auto before = testing_support::read_file(kDataFileName);
    scripted::Window& w = Start();
    sys.ExpectBox(texts::kCaptionConfirm, texts::kMsgConfirmCategoryDelete, Buttons::OkCancel, winsys::IDCANCEL);
    w.Click(IDC_CATEGORY_DELETE);
    EXPECT_EQ(testing_support::read_file(kDataFileName), before);
}

// Each failure of the store reaches the user as the command's own message,
// once, and never followed by anything that looks like success.
struct CategoryFailure {
    // The name becomes part of the test's name, and it is printed when the count of categories
    // differs.
    const char* name;
    int button;
    int dialog;               // 0: no entry dialog
    bool confirm;             // a confirmation box comes first
    fault_io::Call call;
    // Counted from the moment of arming, so 1 is the first such call that the command itself
    // makes.
    long nth;
    bool persistent;
    bool alert;               // alert, or owned box with caption
    // Empty in the rows with an alert, which is matched by its text alone.
    const char* caption;
    const char* text;
};

class CategoryFailures : public UiTest, public ::testing::WithParamInterface<CategoryFailure> {};

// Expectations are registered in the order the user meets them: the entry dialog or the
// confirmation, then the failure message, then for add and rename the entry dialog once more.
TEST_P(CategoryFailures, ShowTheCommandsMessage) {
    const CategoryFailure f = GetParam();
    MakeStore({{1, "a"}, {2, "b"}}, {{1, {"w", ""}}});
    const auto before = Categories();
    scripted::Window& w = Start();
    // Shared by two scripts: the first dialog's script stores the typed texts here, and the script
    // of the reopened dialog compares against them.
    const auto typed = std::make_shared<EditTexts>();
    if (f.dialog) sys.ExpectDialog(f.dialog, FillAndKeep({{IDC_NAME_EDIT, "n"}}, typed));
    if (f.confirm) sys.ExpectBox(texts::kCaptionConfirm, texts::kMsgConfirmCategoryDelete, Buttons::OkCancel);
    if (f.alert) {
        sys.ExpectAlert(f.text);
    } else {
        sys.ExpectBox(f.caption, f.text, Buttons::Ok);
    }
    // The entry dialog opens again with what was typed.
    if (f.dialog) sys.ExpectDialog(f.dialog, Holds(typed));
    // Armed after Start, so that loading the store does not use up the count, and disarmed before
    // Categories reads the file again.
    fault_io::arm(f.call, f.nth, f.persistent);
    w.Click(f.button);
    fault_io::disarm();
    // Shows that the command really reached the chosen call, so the message comes from this fault.
    EXPECT_TRUE(fault_io::fired());
    sys.Verify();
    // Nothing was lost, and the file still reads as a store.
    const auto after = Categories();
    // Two categories before and after: a failed add leaves no third one, and a failed delete
    // leaves both in place.
    EXPECT_EQ(after.size(), before.size()) << f.name;
}

using C = fault_io::Call;
// Each command fails once at opening, once at reading and once at writing. An open failure is
// expected as a box with the command's caption, the later ones as an alert. The last argument
// turns the row's name into the test's suffix; GoogleTest needs these to be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, CategoryFailures,
    ::testing::Values(
        CategoryFailure{"AddOpen", IDC_CATEGORY_ADD, IDD_ADD_CATEGORY, false, C::fopen, 1, true, false,
                        texts::kCaptionCategoryAdd, texts::kMsgCannotOpenOrCreate},
        CategoryFailure{"AddNextId", IDC_CATEGORY_ADD, IDD_ADD_CATEGORY, false, C::fread, 2, false, true, "",
                        texts::kMsgCategoryAddFailed},
        CategoryFailure{"AddInsert", IDC_CATEGORY_ADD, IDD_ADD_CATEGORY, false, C::fwrite, 1, false, true, "",
                        texts::kMsgCategoryAddFailed},
        CategoryFailure{"EditOpen", IDC_CATEGORY_EDIT, IDD_EDIT_CATEGORY, false, C::fopen, 1, false, false,
                        texts::kCaptionCategoryEdit, texts::kMsgCannotOpen},
        CategoryFailure{"EditRead", IDC_CATEGORY_EDIT, IDD_EDIT_CATEGORY, false, C::fread, 2, false, true, "",
                        texts::kMsgCategoryEditFailed},
        CategoryFailure{"EditRewrite", IDC_CATEGORY_EDIT, IDD_EDIT_CATEGORY, false, C::fwrite, 1, false, true, "",
                        texts::kMsgCategoryEditFailed},
        CategoryFailure{"DeleteOpen", IDC_CATEGORY_DELETE, 0, true, C::fopen, 1, false, false,
                        texts::kCaptionCategoryDelete, texts::kMsgCannotOpen},
        CategoryFailure{"DeleteRead", IDC_CATEGORY_DELETE, 0, true, C::fread, 2, false, true, "",
                        texts::kMsgCategoryDeleteFailed},
        CategoryFailure{"DeleteWord", IDC_CATEGORY_DELETE, 0, true, C::fwrite, 1, false, true, "",
                        texts::kMsgCategoryDeleteFailed}),
    [](const auto& info) { return std::string(info.param.name); });

// A category goes at the one write that unlinks its record, and its words
// with it; the words' group then leaves the head chain. A failure there
// says so, the category stays gone, and a category that is given its id
// later does not inherit its words.
TEST_F(UiTest, FailedUnlinkOfTheWordsLeavesNoWordsForALaterCategory) {
    MakeStore({{1, "a"}}, {{1, {"w", ""}}});
    scripted::Window& w = Start();
    sys.ExpectBox(texts::kCaptionConfirm, texts::kMsgConfirmCategoryDelete, Buttons::OkCancel);
    sys.ExpectAlert(texts::kMsgCategoryDeleteFailed);
    // The record's delete rewrites two heads (the anchor's link and the
    // words' head's back link); the third write, the group's unlink, fails.
    fault_io::arm(C::fwrite, 3);
    w.Click(IDC_CATEGORY_DELETE);
    fault_io::disarm();
    // The category is gone although the command reported a failure, because its own record was
    // unlinked before the write that failed.
    EXPECT_TRUE(Categories().empty());
    sys.ExpectDialog(IDD_ADD_CATEGORY, Fill({{IDC_NAME_EDIT, "b"}}));
    w.Click(IDC_CATEGORY_ADD);
    sys.Verify();
    // With no category left, the new one is given id 1, the id the old words were stored under;
    // the next check shows that they do not come back.
    EXPECT_EQ(Categories(), (std::vector<Category>{{1, "b"}}));
    EXPECT_TRUE(Words(1).empty());
}

// A data file that nobody may write (made read-only on purpose) is shown,
// and the first change says it is read-only, whatever powers the program
// has, and leaves it as it is.
TEST_F(UiTest, AReadOnlyFileIsShownAndItsFirstChangeSaysSo) {
    MakeStore({{1, "a"}}, {{1, {"t1", "b1"}}, {1, {"t2", "b2"}}, {1, {"t3", "b3"}}});
    // Mode 0444 alone would not stop a privileged user from opening the file for writing, yet the
    // refusal is expected in that case too.
    ASSERT_EQ(::chmod(kDataFileName, 0444), 0);
    const auto before = testing_support::read_file(kDataFileName);
    scripted::Window& w = Start();
    EXPECT_EQ(list(w).GetCount(), 3);
    sys.ExpectDialog(IDD_ADD_CATEGORY, Name("b"));
    sys.ExpectBox(texts::kCaptionCategoryAdd, texts::kMsgCannotOpenOrCreate, winsys::Buttons::Ok);
    // The entry dialog opens again after the failure, so a second script has to cancel it to end
    // the command.
    sys.ExpectDialog(IDD_ADD_CATEGORY, Fill({}, winsys::IDCANCEL));
    w.Click(IDC_CATEGORY_ADD);
    sys.Verify();
    ASSERT_GE(sys.shown.size(), 2u);
    // Entry 0 is the entry dialog and entry 1 the failure box. Both sides are converted to UTF-8
    // so that a mismatch prints as readable text.
    EXPECT_EQ(testing_support::utf8(sys.shown[1].detail),
              testing_support::utf8(full_path(kDataFileName) + "\n" + texts::kCauseReadOnly));
    EXPECT_EQ(testing_support::read_file(kDataFileName), before);
    ::chmod(kDataFileName, 0644);
}
