// Two programs on one file: another program changes "pelumo.vek" behind the
// window's back, then the person uses a command on what the window still
// shows. The command must never touch, copy or delete a record other than
// the one shown: when that record itself changed or went, it changes
// nothing, says so, and the window comes up to date with the selection on
// the same record where it still exists; when only other records changed,
// it acts on the shown record wherever it now stands.
#include <functional>

#include <chrono>
#include <thread>

#include "catalogue/collection.h"
#include "tests/support/lock_holder.h"
#include "tests/support/records.h"
#include "tests/ui/ui_fixture.h"

using winsys::Buttons;

namespace {

using testing_support::word_record;

const char* const kPath = kDataFileName;

class TwoPrograms : public UiTest {
protected:
    // The greetings collection, the window started on it with `word` of
    // the category at `category` selected, and then `other` done by the
    // other program.
    scripted::Window& StartShowing(int category, int word, const std::function<void()>& other) {
        MakeGreetingsCollection();
        scripted::Window& w = Start();
        w.SelectCategory(IDC_CATEGORY_COMBO, category);
        list(w).SetCurSel(word);
        other();
        return w;
    }

    // What `button` asks first: its entry dialog (`dialog`, 0 for none)
    // filled and confirmed, then, with `confirm`, the confirmation box.
    void ExpectTheCommandsQuestions(int button, int dialog, bool confirm) {
        if (dialog == IDD_ADD_WORD || dialog == IDD_EDIT_WORD) {
            sys.ExpectDialog(dialog, Fill({{IDC_TITLE_EDIT, "t"}, {IDC_BODY_EDIT, "b"}}));
        } else if (dialog) {
            sys.ExpectDialog(dialog, Fill({{IDC_NAME_EDIT, "n"}}));
        }
        if (confirm) {
            const char* text = button == IDC_CATEGORY_DELETE ? texts::kMsgConfirmCategoryDelete : texts::kMsgConfirmWordDelete;
            sys.ExpectBox(texts::kCaptionConfirm, text, Buttons::OkCancel);
        }
    }
};

// What the other program does; it shows nothing, so it addresses records
// by position alone, as a command line would.
using OtherChange = std::function<void()>;

const OtherChange kDeleteFirstWord = [] {
    ASSERT_EQ(collection::delete_word(kPath, {1, 0, collection::kAnyNode}), collection::Status::Ok);
};
const OtherChange kEditSecondWord = [] {
    ASSERT_EQ(collection::replace_word(kPath, {1, 1, collection::kAnyNode}, word_record(sjis("お礼2"), "2b")),
              collection::Status::Ok);
};
const OtherChange kDeleteFirstCategory = [] {
    ASSERT_EQ(collection::delete_category(kPath, {0, collection::kAnyId}), collection::Status::Ok);
};
const OtherChange kDeleteAndAddBack = [] {
    // The shown category goes and a new one takes its place in the list.
    ASSERT_EQ(collection::delete_category(kPath, {1, collection::kAnyId}), collection::Status::Ok);
    ASSERT_EQ(collection::add_category(kPath, sjis("新")), collection::Status::Ok);
};

struct StaleCase {
    const char* name;
    int category;      // combo position the window shows
    int word;          // list position selected
    OtherChange other;
    int button;
    int dialog;        // entry dialog before the command acts, 0 for none
    bool confirm;      // confirmation box before the command acts
    const char* caption;
    std::string selected_category;  // afterwards
    std::string selected_word;      // afterwards, "" for none
};

class StaleView : public TwoPrograms, public ::testing::WithParamInterface<StaleCase> {};

TEST_P(StaleView, CommandChangesNothingSaysSoAndKeepsTheSelection) {
    const StaleCase& c = GetParam();
    scripted::Window& w = StartShowing(c.category, c.word, c.other);
    const auto changed = testing_support::read_file(kDataFileName);

    ExpectTheCommandsQuestions(c.button, c.dialog, c.confirm);
    sys.ExpectBox(c.caption, texts::kMsgChangedElsewhere, Buttons::Ok);
    // An entry dialog opens again with what was typed, to be cancelled.
    if (c.dialog == IDD_ADD_WORD || c.dialog == IDD_EDIT_WORD) {
        sys.ExpectDialog(c.dialog, [](scripted::Window& d) {
            EXPECT_EQ(d.edit(IDC_TITLE_EDIT).text, "t");
            EXPECT_EQ(d.edit(IDC_BODY_EDIT).text, "b");
            return winsys::IDCANCEL;
        });
    } else if (c.dialog) {
        sys.ExpectDialog(c.dialog, Fill({}, winsys::IDCANCEL));
    }
    w.Click(c.button);
    sys.Verify();

    EXPECT_EQ(testing_support::read_file(kDataFileName), changed) << "the command changed the file";
    EXPECT_FALSE(sys.clipboard) << "the command copied a word";

    // The window shows the file as it is now, on the same records.
    const auto categories = Categories();
    ASSERT_EQ(combo(w).GetCount(), static_cast<int>(categories.size()));
    const int shown = combo(w).GetCurSel();
    ASSERT_GE(shown, 0);
    EXPECT_EQ(categories[shown].name, c.selected_category);
    const auto words = Words(categories[shown].id);
    ASSERT_EQ(list(w).GetCount(), static_cast<int>(words.size()));
    const int selected = list(w).GetCurSel();
    EXPECT_EQ(selected >= 0 ? words[selected].title : "", c.selected_word);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StaleView,
    ::testing::Values(
        // お礼 itself was edited elsewhere: the shown version is gone.
        StaleCase{"CopyAfterTheWordWasEdited", 0, 1, kEditSecondWord, IDC_COPY_BODY, 0, false,
                  texts::kCaptionClipboard, sjis("挨拶"), sjis("お礼2")},
        StaleCase{"DeleteAfterTheWordWasEdited", 0, 1, kEditSecondWord, IDC_WORD_DELETE, 0, true,
                  texts::kCaptionWordDelete, sjis("挨拶"), sjis("お礼2")},
        StaleCase{"EditAfterTheWordWasEdited", 0, 1, kEditSecondWord, IDC_WORD_EDIT, 0, false,
                  texts::kCaptionWordEdit, sjis("挨拶"), sjis("お礼2")},
        // The shown category itself went: the window falls back to the first.
        StaleCase{"CopyAfterTheCategoryWent", 0, 1, kDeleteFirstCategory, IDC_COPY_BODY, 0, false,
                  texts::kCaptionClipboard, sjis("住所"), sjis("自宅")},
        // 住所 went and a new category came: nothing is filed under it.
        StaleCase{"AddWordAfterTheCategoryWasReplaced", 1, 0, kDeleteAndAddBack, IDC_WORD_ADD, IDD_ADD_WORD, false,
                  texts::kCaptionWordAdd, sjis("挨拶"), sjis("おはよう")},
        StaleCase{"EditWordAfterTheCategoryWasReplaced", 1, 0, kDeleteAndAddBack, IDC_WORD_EDIT, 0, false,
                  texts::kCaptionWordEdit, sjis("挨拶"), sjis("おはよう")}),
    [](const auto& info) { return std::string(info.param.name); });

// The shown record itself unchanged, only records before it gone: the
// command acts on that record, wherever it stands now.
struct SameRecordCase {
    const char* name;
    int category;  // combo position the window shows
    int word;      // list position selected
    OtherChange other;
    int button;
    int dialog;    // entry dialog before the command acts, 0 for none
    bool confirm;
    // What the file shows afterwards: category names and the words of 挨拶
    // (or 住所 when the first category went), and the clipboard. The entry
    // dialogs open with the shown texts, and the typed ones are added.
    std::vector<std::string> categories;
    std::vector<std::string> words;
    const char* clipboard;
};

class SameRecord : public TwoPrograms, public ::testing::WithParamInterface<SameRecordCase> {};

TEST_P(SameRecord, CommandActsOnTheShownRecordWhateverElseChanged) {
    const SameRecordCase& c = GetParam();
    scripted::Window& w = StartShowing(c.category, c.word, c.other);

    ExpectTheCommandsQuestions(c.button, c.dialog, c.confirm);
    if (c.button == IDC_COPY_BODY) sys.ExpectBox(texts::kCaptionConfirm, texts::kMsgCopied, Buttons::Ok);
    w.Click(c.button);
    sys.Verify();

    std::vector<std::string> names;
    for (const Category& category : Categories()) names.push_back(category.name);
    EXPECT_EQ(names, c.categories);
    const int32_t id = names.empty() || names[0] != sjis("挨拶") ? 2 : 1;
    std::vector<std::string> titles;
    for (const Word& word : Words(id)) titles.push_back(word.title);
    EXPECT_EQ(titles, c.words);
    if (c.clipboard) {
        ASSERT_TRUE(sys.clipboard);
        EXPECT_EQ(*sys.clipboard, c.clipboard);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SameRecord,
    ::testing::Values(
        // お礼 selected; おはよう before it goes: お礼 is acted on.
        SameRecordCase{"CopyAfterAnEarlierWordWent", 0, 1, kDeleteFirstWord, IDC_COPY_BODY, 0, false,
                       {sjis("挨拶"), sjis("住所"), sjis("署名")}, {sjis("お礼"), sjis("締め")}, "2"},
        SameRecordCase{"EditAfterAnEarlierWordWent", 0, 1, kDeleteFirstWord, IDC_WORD_EDIT, IDD_EDIT_WORD, false,
                       {sjis("挨拶"), sjis("住所"), sjis("署名")}, {sjis("お礼t"), sjis("締め")}, nullptr},
        SameRecordCase{"DeleteAfterAnEarlierWordWent", 0, 1, kDeleteFirstWord, IDC_WORD_DELETE, 0, true,
                       {sjis("挨拶"), sjis("住所"), sjis("署名")}, {sjis("締め")}, nullptr},
        // 住所 selected; 挨拶 before it goes: 住所 is acted on.
        SameRecordCase{"RenameAfterAnEarlierCategoryWent", 1, 0, kDeleteFirstCategory, IDC_CATEGORY_EDIT,
                       IDD_EDIT_CATEGORY, false, {sjis("住所n"), sjis("署名")}, {sjis("自宅")}, nullptr},
        SameRecordCase{"DeleteAfterAnEarlierCategoryWent", 1, 0, kDeleteFirstCategory, IDC_CATEGORY_DELETE, 0, true,
                       {sjis("署名")}, {}, nullptr},
        SameRecordCase{"AddWordAfterAnEarlierCategoryWent", 1, 0, kDeleteFirstCategory, IDC_WORD_ADD, IDD_ADD_WORD,
                       false, {sjis("住所"), sjis("署名")}, {sjis("自宅"), "t"}, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// A change elsewhere that leaves the shown records where they are does not
// stand in the way: the command acts as usual.
TEST_F(TwoPrograms, ChangesThatMoveNothingShownLetTheCommandAct) {
    MakeGreetingsCollection();
    scripted::Window& w = Start();
    list(w).SetCurSel(1);
    ASSERT_EQ(collection::add_word(kPath, {0, collection::kAnyId}, word_record("late", "x")), collection::Status::Ok);
    ASSERT_EQ(collection::rename_category(kPath, {2, collection::kAnyId}, "renamed"), collection::Status::Ok);
    sys.ExpectBox(texts::kCaptionConfirm, texts::kMsgConfirmWordDelete, Buttons::OkCancel);
    w.Click(IDC_WORD_DELETE);
    sys.Verify();
    std::vector<std::string> titles;
    for (const Word& x : Words(1)) titles.push_back(x.title);
    EXPECT_EQ(titles, (std::vector<std::string>{sjis("おはよう"), sjis("締め"), "late"}));
}

// Another program holds the write lock while the person deletes a word: the
// command waits its bounded time, leaves the file byte for byte and says it
// failed; once the lock comes free within the wait, the command goes
// through.
TEST_F(TwoPrograms, ACommandWaitsForAnotherWritersLock) {
    MakeGreetingsCollection();
    scripted::Window& w = Start();
    list(w).SetCurSel(1);
    const auto before = testing_support::read_file(kDataFileName);

    testing_support::hold_lock_until("go");
    sys.ExpectBox(texts::kCaptionConfirm, texts::kMsgConfirmWordDelete, Buttons::OkCancel);
    sys.ExpectAlert(texts::kMsgWordDeleteFailed);
    w.Click(IDC_WORD_DELETE);
    sys.Verify();
    EXPECT_EQ(testing_support::read_file(kDataFileName), before);
    testing_support::release_lock("go");

    testing_support::hold_lock_until("go again");
    std::thread later([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        EXPECT_EQ(testing_support::read_file(kDataFileName), before) << "written while the lock was held";
        testing_support::release_lock("go again");
    });
    sys.ExpectBox(texts::kCaptionConfirm, texts::kMsgConfirmWordDelete, Buttons::OkCancel);
    w.Click(IDC_WORD_DELETE);
    later.join();
    sys.Verify();
    std::vector<std::string> titles;
    for (const Word& x : Words(1)) titles.push_back(x.title);
    EXPECT_EQ(titles, (std::vector<std::string>{sjis("おはよう"), sjis("締め")}));
}

}  // namespace
