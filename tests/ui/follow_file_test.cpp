// The window follows "pelumo.vek": when the window system reports that
// another program changed it, both lists show the file as it is now, with
// the category and the word still selected where they still exist; a change
// that the window made itself, or one that leaves what it shows alone,
// refills nothing; and no box comes up on its own.
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "catalogue/bulk.h"
#include "catalogue/collection.h"
#include "tests/support/hang_guard.h"
#include "tests/ui/ui_fixture.h"

namespace {

using testing_support::word_record;

const char* const kPath = kDataFileName;

class FollowFile : public UiTest {
protected:
    // The window shows exactly what the file holds: every category name in
    // order, and one list item per word of the selected category.
    void ExpectShowsFile(scripted::Window& w) {
        const auto categories = Categories();
        std::vector<std::string> names;
        for (const Category& c : categories) names.push_back(c.name);
        EXPECT_EQ(combo(w).items, names);
        const int shown = combo(w).GetCurSel();
        ASSERT_GE(shown, 0);
        ASSERT_LT(shown, static_cast<int>(categories.size()));
        EXPECT_EQ(list(w).GetCount(), static_cast<int>(Words(categories[shown].id).size()));
    }

    std::string SelectedCategory(scripted::Window& w) {
        const int shown = combo(w).GetCurSel();
        return shown >= 0 ? combo(w).items[shown] : "";
    }

    std::string SelectedWord(scripted::Window& w) {
        const auto categories = Categories();
        const int shown = combo(w).GetCurSel();
        const int selected = list(w).GetCurSel();
        if (shown < 0 || selected < 0) return "";
        const auto words = Words(categories[shown].id);
        return selected < static_cast<int>(words.size()) ? words[selected].title : "";
    }
};

using Change = std::function<void()>;

struct FollowCase {
    const char* name;
    int category;  // combo position shown before
    int word;      // list position selected before
    Change other;  // what the other program does, by position alone
    bool refills;  // whether the window has anything to bring up to date
    std::string selected_category;
    std::string selected_word;
};

class FollowCases : public FollowFile, public ::testing::WithParamInterface<FollowCase> {};

TEST_P(FollowCases, TheListsShowTheFileWithTheSelectionOnTheSameRecords) {
    const FollowCase& c = GetParam();
    MakeGreetingsCollection();
    scripted::Window& w = Start();
    EXPECT_EQ(w.watched_file, std::optional<std::string>(kDataFileName));
    w.SelectCategory(IDC_CATEGORY_COMBO, c.category);
    list(w).SetCurSel(c.word);
    const int combo_resets = combo(w).resets, list_resets = list(w).resets;

    c.other();
    w.DataFileChanged();

    EXPECT_TRUE(sys.shown.empty()) << "a box came up on its own";
    ExpectShowsFile(w);
    EXPECT_EQ(SelectedCategory(w), c.selected_category);
    EXPECT_EQ(SelectedWord(w), c.selected_word);
    if (!c.refills) {
        EXPECT_EQ(combo(w).resets, combo_resets) << "the categories were refilled for nothing";
        EXPECT_EQ(list(w).resets, list_resets) << "the words were refilled for nothing";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FollowCases,
    ::testing::Values(
        FollowCase{"AWordAddedToTheShownCategory", 0, 1,
                   [] { ASSERT_EQ(collection::add_word(kPath, {0, collection::kAnyId}, word_record("new", "n")),
                                  collection::Status::Ok); },
                   true, sjis("挨拶"), sjis("お礼")},
        FollowCase{"AnEarlierWordDeleted", 0, 1,
                   [] { ASSERT_EQ(collection::delete_word(kPath, {1, 0, collection::kAnyNode}),
                                  collection::Status::Ok); },
                   true, sjis("挨拶"), sjis("お礼")},
        // The selected word is gone: the selection lands on the word that
        // took its place.
        FollowCase{"TheSelectedWordDeleted", 0, 1,
                   [] { ASSERT_EQ(collection::delete_word(kPath, {1, 1, collection::kAnyNode}),
                                  collection::Status::Ok); },
                   true, sjis("挨拶"), sjis("締め")},
        FollowCase{"TheLastWordDeletedWhileSelected", 0, 2,
                   [] { ASSERT_EQ(collection::delete_word(kPath, {1, 2, collection::kAnyNode}),
                                  collection::Status::Ok); },
                   true, sjis("挨拶"), sjis("お礼")},
        FollowCase{"TheSelectedWordEdited", 0, 1,
                   [] { ASSERT_EQ(collection::replace_word(kPath, {1, 1, collection::kAnyNode}, word_record("edited", "e")),
                                  collection::Status::Ok); },
                   true, sjis("挨拶"), "edited"},
        FollowCase{"ACategoryAdded", 0, 2,
                   [] { ASSERT_EQ(collection::add_category(kPath, sjis("新")), collection::Status::Ok); }, true,
                   sjis("挨拶"), sjis("締め")},
        FollowCase{"TheShownCategoryRenamed", 0, 1,
                   [] { ASSERT_EQ(collection::rename_category(kPath, {0, collection::kAnyId}, sjis("挨拶文")),
                                  collection::Status::Ok); },
                   true, sjis("挨拶文"), sjis("お礼")},
        FollowCase{"AnEarlierCategoryDeleted", 1, 0,
                   [] { ASSERT_EQ(collection::delete_category(kPath, {0, collection::kAnyId}),
                                  collection::Status::Ok); },
                   true, sjis("住所"), sjis("自宅")},
        // The shown category is gone: the window falls back to the first.
        FollowCase{"TheShownCategoryDeleted", 1, 0,
                   [] { ASSERT_EQ(collection::delete_category(kPath, {1, collection::kAnyId}),
                                  collection::Status::Ok); },
                   true, sjis("挨拶"), sjis("おはよう")},
        // Nothing the window shows has moved.
        FollowCase{"AWordAddedToAnotherCategory", 0, 1,
                   [] { ASSERT_EQ(collection::add_word(kPath, {2, collection::kAnyId}, word_record("elsewhere", "x")),
                                  collection::Status::Ok); },
                   false, sjis("挨拶"), sjis("お礼")},
        FollowCase{"AWordOfAnotherCategoryDeleted", 0, 2,
                   [] { ASSERT_EQ(collection::delete_word(kPath, {2, 0, collection::kAnyNode}),
                                  collection::Status::Ok); },
                   false, sjis("挨拶"), sjis("締め")}),
    [](const auto& info) { return std::string(info.param.name); });

// The window's own commands bring the lists up to date themselves; the
// report of the change they made refills nothing.
TEST_F(FollowFile, TheWindowsOwnChangesRefillNothingWhenReported) {
    struct OwnCase {
        const char* name;
        std::function<void(scripted::System&, scripted::Window&)> command;
    };
    const OwnCase cases[] = {
        {"word add",
         [](scripted::System& s, scripted::Window& w) {
             s.ExpectDialog(IDD_ADD_WORD, Fill({{IDC_TITLE_EDIT, "t"}, {IDC_BODY_EDIT, "b"}}));
             w.Click(IDC_WORD_ADD);
         }},
        {"word edit",
         [](scripted::System& s, scripted::Window& w) {
             s.ExpectDialog(IDD_EDIT_WORD, Fill({{IDC_TITLE_EDIT, "2"}}));
             w.Click(IDC_WORD_EDIT);
         }},
        {"word delete",
         [](scripted::System& s, scripted::Window& w) {
             s.ExpectBox(texts::kCaptionConfirm, texts::kMsgConfirmWordDelete, winsys::Buttons::OkCancel);
             w.Click(IDC_WORD_DELETE);
         }},
        {"category add",
         [](scripted::System& s, scripted::Window& w) {
             s.ExpectDialog(IDD_ADD_CATEGORY, Fill({{IDC_NAME_EDIT, "c"}}));
             w.Click(IDC_CATEGORY_ADD);
         }},
        {"category rename",
         [](scripted::System& s, scripted::Window& w) {
             s.ExpectDialog(IDD_EDIT_CATEGORY, Fill({{IDC_NAME_EDIT, "x"}}));
             w.Click(IDC_CATEGORY_EDIT);
         }},
        {"category delete",
         [](scripted::System& s, scripted::Window& w) {
             s.ExpectBox(texts::kCaptionConfirm, texts::kMsgConfirmCategoryDelete, winsys::Buttons::OkCancel);
             w.Click(IDC_CATEGORY_DELETE);
         }},
    };
    for (const OwnCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::remove(kDataFileName);
        MakeGreetingsCollection();
        CPelumoDlg own(nullptr);
        scripted::Window& w = sys.Open(own);
        list(w).SetCurSel(1);
        const auto before = testing_support::read_file(kDataFileName);
        c.command(sys, w);
        sys.Verify();
        ASSERT_NE(testing_support::read_file(kDataFileName), before) << "the command changed nothing";
        const int combo_resets = combo(w).resets, list_resets = list(w).resets;
        const int selected_category = combo(w).GetCurSel(), selected_word = list(w).GetCurSel();
        const size_t shown = sys.shown.size();

        w.DataFileChanged();

        EXPECT_EQ(sys.shown.size(), shown) << "the window's own change was reported";
        EXPECT_EQ(combo(w).resets, combo_resets);
        EXPECT_EQ(list(w).resets, list_resets);
        EXPECT_EQ(combo(w).GetCurSel(), selected_category);
        EXPECT_EQ(list(w).GetCurSel(), selected_word);
        ExpectShowsFile(w);
    }
}

// A file that another program removed or cut short is not re-created and
// brings up no box on its own; the lists stay as they were until a command
// or a choice of category meets the damage and says so.
TEST_F(FollowFile, ARemovedOrDamagedFileIsLeftToTheNextCommand) {
    const std::function<void()> changes[] = {
        [] { ASSERT_EQ(std::remove(kDataFileName), 0); },
        [] {
            auto bytes = testing_support::read_file(kDataFileName);
            bytes.resize(bytes.size() - 1);
            testing_support::write_file(kDataFileName, bytes);
        },
        // Files of other kinds put under the name: none is waited on.
        [] {
            ASSERT_EQ(std::remove(kDataFileName), 0);
            ASSERT_EQ(::mkfifo(kDataFileName, 0600), 0);
        },
        [] {
            ASSERT_EQ(std::remove(kDataFileName), 0);
            std::filesystem::create_symlink("/dev/zero", kDataFileName);
        },
    };
    for (const auto& change : changes) {
        testing_support::HangGuard guard("the window on a changed file");
        std::remove(kDataFileName);
        MakeGreetingsCollection();
        CPelumoDlg shown_dlg(nullptr);
        scripted::Window& w = sys.Open(shown_dlg);
        list(w).SetCurSel(1);
        const auto items = combo(w).items;
        const int count = list(w).GetCount();
        change();
        const bool existed = testing_support::file_exists(kDataFileName);
        w.DataFileChanged();
        EXPECT_TRUE(sys.shown.empty());
        EXPECT_EQ(testing_support::file_exists(kDataFileName), existed);
        EXPECT_EQ(combo(w).items, items);
        EXPECT_EQ(list(w).GetCount(), count);
        EXPECT_EQ(list(w).GetCurSel(), 1);
    }
}

// A file swapped for a FIFO under the running window: the next paint
// refuses it at once, with the reason, instead of waiting for a writer.
TEST_F(FollowFile, AFifoSwappedInIsRefusedByThePaintAtOnce) {
    MakeGreetingsCollection();
    scripted::Window& w = Start();
    ASSERT_EQ(std::remove(kDataFileName), 0);
    ASSERT_EQ(::mkfifo(kDataFileName, 0600), 0);
    testing_support::HangGuard guard("a paint from a FIFO");
    sys.ExpectAlert(texts::kMsgCannotOpenOrCreate);
    EXPECT_THROW(w.PaintItem(IDC_WORD_LIST, 0, winsys::ODA_DRAWENTIRE), scripted::ProcessExit);
    EXPECT_EQ(sys.exit_code, -1);
    ASSERT_FALSE(sys.shown.empty());
    EXPECT_EQ(testing_support::utf8(sys.shown.back().detail), testing_support::utf8(texts::kReasonNotDataFile));
    struct stat st{};
    ASSERT_EQ(::lstat(kDataFileName, &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A window that started on an empty folder shows the first category that
// another program adds.
TEST_F(FollowFile, AWindowOnANewFileShowsWhatAnotherProgramAdds) {
    scripted::Window& w = Start();
    ASSERT_EQ(combo(w).GetCount(), 0);
    ASSERT_EQ(collection::add_category(kPath, sjis("挨拶")), collection::Status::Ok);
    ASSERT_EQ(collection::add_word(kPath, {0, collection::kAnyId}, word_record("t", "b")), collection::Status::Ok);
    w.DataFileChanged();
    EXPECT_TRUE(sys.shown.empty());
    ExpectShowsFile(w);
    EXPECT_EQ(SelectedCategory(w), sjis("挨拶"));
    EXPECT_EQ(SelectedWord(w), "t");
}

}  // namespace

// A compaction of a file without dead space puts a new file in place whose
// records lie at the very offsets the window shows. The window still takes
// it for the other file it is: the lists are filled from it, and the next
// command acts on it without a word about another program's change.
TEST_F(FollowFile, ACompactionThatKeepsTheShownOffsetsIsStillNoticed) {
    MakeStore({{1, "a"}, {2, "b"}}, {{1, {"one", "1"}}, {1, {"two", "2"}}, {2, {"three", "3"}}});
    scripted::Window& w = Start();
    list(w).SetCurSel(1);
    std::vector<int32_t> before, after;
    ASSERT_EQ(collection::list_word_nodes(kPath, 1, &before), collection::Status::Ok);
    collection::CompactReport report;
    ASSERT_EQ(collection::compact(kPath, false, &report), collection::CompactResult::Ok);
    ASSERT_EQ(collection::list_word_nodes(kPath, 1, &after), collection::Status::Ok);
    ASSERT_EQ(after, before) << "the compaction kept every offset";
    const int list_resets = list(w).resets;

    w.DataFileChanged();
    EXPECT_TRUE(sys.shown.empty());
    EXPECT_GT(list(w).resets, list_resets) << "the new file was not taken for another";
    EXPECT_EQ(list(w).GetCurSel(), 1);
    sys.ExpectBox(texts::kCaptionConfirm, texts::kMsgCopied, winsys::Buttons::Ok);
    w.Click(IDC_COPY_BODY);
    sys.Verify();
    EXPECT_EQ(sys.clipboard, std::optional<std::string>("2"));
}
