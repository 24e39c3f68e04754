/*
 * Clicks the window's add, edit, delete and copy buttons for words and checks what each leaves in
 * the file, the list, the prompts and the clipboard. A test writes a store, opens the window on
 * it, queues on sys the dialogs and boxes it expects, and only then clicks, because the command
 * meets its prompts during the click. Results are read back through Words, which opens the file
 * anew and so does not depend on what the window remembers. Several tests change the file after
 * the window has listed it, to see how a command copes with a stale list. The failure tests arm
 * fault_io just before the click and disarm it before reading the file themselves.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "store/vek.h"
#include "tests/support/fault_io.h"
#include "tests/support/vek_builder.h"
#include "tests/ui/ui_fixture.h"
#include "ui/open_failure.h"

using winsys::Buttons;
using C = fault_io::Call;

namespace {

scripted::DialogScript TitleBody(std::string title, std::string body, int button = winsys::IDOK) {
    return Fill({{IDC_TITLE_EDIT, std::move(title)}, {IDC_BODY_EDIT, std::move(body)}}, button);
}

// Titles and bodies both differ, so a test can tell which word it has even after one of the two
// was edited: {"TWO", "2"} is still the second word.
std::vector<std::pair<int32_t, Word>> Three() {
    return {{1, {"one", "1"}}, {1, {"two", "2"}}, {1, {"three", "3"}}};
}

}  // namespace

// The only word present belongs to category 1. Combo position 1 is the category with id 2, so the
// new word must start that group, not join the existing one.
TEST_F(UiTest, AddingAWordToAnEmptyCategoryCreatesItsGroup) {
    MakeStore({{1, "a"}, {2, "b"}}, {{1, {"w", ""}}});
    scripted::Window& w = Start();
    w.SelectCategory(IDC_CATEGORY_COMBO, 1);
    sys.ExpectDialog(IDD_ADD_WORD, TitleBody(sjis("挨拶"), sjis("お世話になっております。")));
    w.Click(IDC_WORD_ADD);
    EXPECT_EQ(Words(2), (std::vector<Word>{{sjis("挨拶"), sjis("お世話になっております。")}}));
    EXPECT_EQ(list(w).GetCount(), 1);
    EXPECT_EQ(list(w).GetCurSel(), 0);
}

TEST_F(UiTest, AddingAppendsAndSelectsTheNewWord) {
    MakeStore({{1, "a"}}, Three());
    scripted::Window& w = Start();
    sys.ExpectDialog(IDD_ADD_WORD, TitleBody("four", "4"));
    w.Click(IDC_WORD_ADD);
    EXPECT_EQ(Words(1).back(), (Word{"four", "4"}));
    // Three() fills positions 0 to 2, so the appended word is at 3.
    EXPECT_EQ(list(w).GetCurSel(), 3);
}

TEST_F(UiTest, AddingShowsTheFileAsTheAddFoundItWithoutPerWordReads) {
    // A category of `words` words; another program adds one behind the
    // window's back before the window adds its own.
    auto run = [this](int words) {
        std::vector<std::pair<int32_t, Word>> contents;
        for (int i = 0; i < words; ++i) contents.push_back({1, {"w" + std::to_string(i), "b"}});
        MakeStore({{1, "a"}}, contents);
        scripted::Window& w = Start();
        WordRecord other{};
        set_field(other.title, kNameSize, "other");
        // This goes straight to the collection and not through the window, so the list still shows
        // the old count on the next line.
        EXPECT_EQ(collection::add_word(kDataFileName, {0, 1}, other), collection::Status::Ok);
        EXPECT_EQ(list(w).GetCount(), words);

        sys.ExpectDialog(IDD_ADD_WORD, TitleBody("mine", "m"));
        // Armed with 0, fault_io only counts. The count starts here and is taken right after the
        // click, so building the store and filling the list at start are not in it.
        fault_io::arm(0);
        w.Click(IDC_WORD_ADD);
        const long calls = fault_io::calls();
        fault_io::disarm();
        // The list shows both new words, the window's selected, and knows
        // their nodes: deleting the selected one goes through.
        EXPECT_EQ(list(w).GetCount(), words + 2);
        // With 3 words to begin with, "other" lands at position 3 and "mine" at 4, and 5 are
        // listed.
        EXPECT_EQ(list(w).GetCurSel(), words + 1);
        sys.ExpectBox(texts::kCaptionConfirm, texts::kMsgConfirmWordDelete, Buttons::OkCancel);
        w.Click(IDC_WORD_DELETE);
        const std::vector<Word> now = Words(1);
        EXPECT_EQ(now.size(), static_cast<size_t>(words + 1));
        // Had the window deleted by a stale position or node, "mine" would still be the last word
        // here.
        EXPECT_EQ(now.back().title, "other");
        // The confirmation being the last prompt shown also means that no failure message followed
        // the delete.
        EXPECT_TRUE(sys.shown.size() >= 2 && sys.shown.back().text == texts::kMsgConfirmWordDelete);
        sys.Verify();
        sys.shown.clear();
        // Both runs use the same file name, and the two arguments of the comparison may be
        // evaluated in either order, so each run clears the file and the prompts behind it.
        std::remove(kDataFileName);
        return calls;
    };
    // The end of the group is found without a read call per word, and the
    // list is filled without walking the group a second time.
    EXPECT_EQ(run(3), run(300));
}

TEST_F(UiTest, AddingGoesBehindTheLastListedWordWithoutAWalk) {
    std::vector<std::pair<int32_t, Word>> contents;
    for (int i = 0; i < 5; ++i) contents.push_back({1, {"w" + std::to_string(i), "b"}});
    MakeStore({{1, "a"}}, contents);
    scripted::Window& w = Start();
    std::vector<int32_t> nodes;
    // Taken while the chain is whole, since the nodes are needed to cut it.
    ASSERT_EQ(collection::list_word_nodes(kDataFileName, 1, &nodes), collection::Status::Ok);
    // A chain cut behind w1 stops any walk from the head; the add goes
    // behind the last listed word, which still ends the group, all the same.
    testing_support::VekImage image(testing_support::read_file(kDataFileName));
    // The link of w1 now points 4 bytes into its own node instead of at w2. The window listed all
    // five words before this and still holds their nodes.
    image.set(nodes[1], testing_support::kGroupNext, nodes[1] + 4);
    image.save(kDataFileName);
    sys.ExpectDialog(IDD_ADD_WORD, TitleBody("mine", "m"));
    w.Click(IDC_WORD_ADD);
    ASSERT_EQ(list(w).GetCount(), 6);
    EXPECT_EQ(list(w).GetCurSel(), 5);
    // The new word is checked by painting its row, because Words would walk the chain from the
    // head and run into the cut.
    const auto row = w.PaintItem(IDC_WORD_LIST, 5, winsys::ODA_DRAWENTIRE);
    ASSERT_GT(row.size(), 1u);
    EXPECT_EQ(row[1].text, "mine");
}

// The counterpart of the test above: here the last listed node no longer belongs to the group, so
// the add has to notice that and put the word behind "two".
TEST_F(UiTest, AddingAfterAnotherProgramDeletedTheLastListedWordKeepsTheWord) {
    MakeStore({{1, "a"}}, Three());
    scripted::Window& w = Start();
    // The node of "three" keeps its bytes and still ends its chain in them,
    // but no walk reaches it: a word put behind it would be lost.
    ASSERT_EQ(collection::delete_word(kDataFileName, {1, 2, collection::kAnyNode}), collection::Status::Ok);
    sys.ExpectDialog(IDD_ADD_WORD, TitleBody("four", "4"));
    w.Click(IDC_WORD_ADD);
    EXPECT_EQ(Words(1), (std::vector<Word>{{"one", "1"}, {"two", "2"}, {"four", "4"}}));
    // Four went in behind two words, so three are listed. A list that merely gained a row would
    // show four, the deleted "three" among them.
    EXPECT_EQ(list(w).GetCount(), 3);
    EXPECT_EQ(list(w).GetCurSel(), 2);
}

TEST_F(UiTest, WordCommandsWithoutSelectionShowNothing) {
    MakeStore({{1, "a"}}, Three());
    const auto before = testing_support::read_file(kDataFileName);
    scripted::Window& w = Start();
    list(w).SetCurSel(-1);
    // Add is left out of this round because it needs only a category, and one is still selected;
    // it joins once the combo has no selection either.
    for (int button : {IDC_WORD_EDIT, IDC_WORD_DELETE, IDC_COPY_BODY}) w.Click(button);
    combo(w).SetCurSel(-1);
    for (int button : {IDC_WORD_ADD, IDC_WORD_EDIT, IDC_WORD_DELETE, IDC_COPY_BODY}) w.Click(button);
    EXPECT_TRUE(sys.shown.empty());
    EXPECT_FALSE(sys.clipboard);
    EXPECT_EQ(testing_support::read_file(kDataFileName), before);
}

TEST_F(UiTest, EditingTheFirstWordKeepsItFirstAndSelected) {
    // A word of the other group lies between the two in the file, so an edit that went by
    // neighbours in the file rather than by the group's links would show up.
    MakeStore({{1, "a"}, {2, "b"}}, {{1, {"one", "1"}}, {2, {"x", ""}}, {1, {"two", "2"}}});
    scripted::Window& w = Start();
    sys.ExpectDialog(IDD_EDIT_WORD, [](scripted::Window& d) {
        EXPECT_EQ(d.edit(IDC_TITLE_EDIT).text, "one");
        EXPECT_EQ(d.edit(IDC_BODY_EDIT).text, "1");
        EXPECT_TRUE(d.edit(IDC_TITLE_EDIT).focused);
        d.edit(IDC_TITLE_EDIT).text = "uno";
        d.edit(IDC_BODY_EDIT).text = "";
        return winsys::IDOK;
    });
    w.Click(IDC_WORD_EDIT);
    EXPECT_EQ(Words(1), (std::vector<Word>{{"uno", ""}, {"two", "2"}}));
    EXPECT_EQ(Words(2).size(), 1u);
    EXPECT_EQ(list(w).GetCurSel(), 0);
}

TEST_F(UiTest, PaintsWhileTheEditDialogIsUpReadTheFile) {
    MakeStore({{1, "a"}}, Three());
    scripted::Window& w = Start();
    sys.ExpectDialog(IDD_EDIT_WORD, [&](scripted::Window& d) {
        // The main window repaints while the dialog is up.
        const auto ops = w.PaintItem(IDC_WORD_LIST, 2, winsys::ODA_DRAWENTIRE);
        // The dialog edits position 1 while position 2 is painted, so the paint needs a record
        // other than the one being edited.
        EXPECT_EQ(ops.at(1).text, "three");
        d.edit(IDC_TITLE_EDIT).text = "TWO";
        return winsys::IDOK;
    });
    list(w).SetCurSel(1);
    w.Click(IDC_WORD_EDIT);
    EXPECT_EQ(Words(1)[1], (Word{"TWO", "2"}));
}

TEST_F(UiTest, EditWithCancelLeavesTheFileByteForByte) {
    MakeStore({{1, "a"}}, Three());
    // Comparing the whole file also catches a rewrite that would leave the words reading the same.
    const auto before = testing_support::read_file(kDataFileName);
    scripted::Window& w = Start();
    sys.ExpectDialog(IDD_EDIT_WORD, [](scripted::Window& d) {
        d.edit(IDC_TITLE_EDIT).text = "changed";
        return winsys::IDCANCEL;
    });
    w.Click(IDC_WORD_EDIT);
    EXPECT_EQ(testing_support::read_file(kDataFileName), before);
}

// The selection keeps its position if a word moved up into it, else goes to the new last word: the
// smaller of selected and count - 2. With 3 words, deleting position 2 gives 1, and so does
// deleting position 1; deleting the only word gives -1, no selection.
struct DeleteCase {
    int count;
    int selected;
    std::vector<std::string> remaining;
    int selection_after;
};

class WordDelete : public UiTest, public ::testing::WithParamInterface<DeleteCase> {};

TEST_P(WordDelete, SelectsTheWordThatTookItsPlace) {
    const DeleteCase c = GetParam();
    auto words = Three();
    // Cuts the three words to the row's count. A count above 3 would instead pad with empty words
    // under category id 0.
    words.resize(static_cast<size_t>(c.count));
    MakeStore({{1, "a"}}, words);
    scripted::Window& w = Start();
    list(w).SetCurSel(c.selected);
    sys.ExpectBox(texts::kCaptionConfirm, texts::kMsgConfirmWordDelete, Buttons::OkCancel);
    w.Click(IDC_WORD_DELETE);
    std::vector<std::string> titles;
    for (const Word& word : Words(1)) titles.push_back(word.title);
    EXPECT_EQ(titles, c.remaining);
    EXPECT_EQ(list(w).GetCurSel(), c.selection_after);
    // The category stays when its last word goes, which the row with a single word tests.
    EXPECT_EQ(combo(w).GetCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, WordDelete,
                         ::testing::Values(DeleteCase{3, 2, {"one", "two"}, 1},      // the last
                                           DeleteCase{3, 1, {"one", "three"}, 1},    // the middle
                                           DeleteCase{3, 0, {"two", "three"}, 0},    // the head
                                           DeleteCase{1, 0, {}, -1}));               // the only one

TEST_F(UiTest, CancelledWordDeleteKeepsTheWord) {
    MakeStore({{1, "a"}}, Three());
    const auto before = testing_support::read_file(kDataFileName);
    scripted::Window& w = Start();
    sys.ExpectBox(texts::kCaptionConfirm, texts::kMsgConfirmWordDelete, Buttons::OkCancel, winsys::IDCANCEL);
    w.Click(IDC_WORD_DELETE);
    EXPECT_EQ(testing_support::read_file(kDataFileName), before);
}

TEST_F(UiTest, TheWordDeleteConfirmationNamesTheSelectedWordsTitle) {
    MakeStore({{1, "a"}}, Three());
    scripted::Window& w = Start();
    // Two positions show that the title follows the selection. Cancelling keeps all three words,
    // so position 2 is still "three" the second time round.
    for (int position : {1, 2}) {
        list(w).SetCurSel(position);
        sys.ExpectBox(texts::kCaptionConfirm, texts::kMsgConfirmWordDelete, Buttons::OkCancel, winsys::IDCANCEL);
        // Cleared before the click, so that entry 0 is this click's box.
        sys.shown.clear();
        w.Click(IDC_WORD_DELETE);
        ASSERT_EQ(sys.shown.size(), 1u);
        const std::string title = position == 1 ? "two" : "three";
        EXPECT_EQ(sys.shown[0].detail, texts::kDetailWordDelete + title + texts::kDetailNameEnd);
    }
}

TEST_F(UiTest, CopyPutsOnlyTheBodyOnTheClipboard) {
    // Two bytes in Shift-JIS and 125 more make 127, the same length at which the copy of an
    // unterminated body stops in the next test.
    const std::string body127 = sjis("あ") + std::string(125, 'x');
    ASSERT_EQ(body127.size(), 127u);
    MakeStore({{1, "a"}}, {{1, {"title", sjis("本文です\r\n二行目")}}, {1, {"empty", ""}}, {1, {"full", body127}}});
    scripted::Window& w = Start();
    // The empty body comes after a filled one, so its copy has to replace the earlier text with an
    // empty one, not leave the clipboard alone.
    struct {
        int position;
        std::string text;
    } cases[] = {{0, sjis("本文です\r\n二行目")}, {1, ""}, {2, body127}};
    for (const auto& c : cases) {
        list(w).SetCurSel(c.position);
        sys.ExpectBox(texts::kCaptionConfirm, texts::kMsgCopied, Buttons::Ok);
        w.Click(IDC_COPY_BODY);
        EXPECT_EQ(sys.clipboard, c.text);
        EXPECT_FALSE(sys.clipboard_open);
    }
}

TEST_F(UiTest, CopyOfAnUnterminatedBodyKeepsTheTerminatingZero) {
    // A damaged record: 192 bytes without a single zero.
    MakeStore({{1, "a"}});
    VekHandle h{};
    ASSERT_EQ(vek_open(kDataFileName, VEK_MODE_READWRITE, &h), VEK_OK);
    const std::string bytes(192, 'z');
    // Inserted as raw bytes rather than through the record builder, so neither the title nor the
    // body holds a zero.
    ASSERT_EQ(vek_insert(&h, 1, 192, bytes.data()), VEK_OK);
    vek_close(&h);
    scripted::Window& w = Start();
    sys.ExpectBox(texts::kCaptionConfirm, texts::kMsgCopied, Buttons::Ok);
    w.Click(IDC_COPY_BODY);
    EXPECT_EQ(sys.clipboard, std::string(127, 'z'));
}

TEST_F(UiTest, ClipboardFailuresShowNothingAndKeepNoBlock) {
    MakeStore({{1, "a"}}, {{1, {"t", "b"}}});
    scripted::Window& w = Start();
    // Each flag is raised alone and lowered again, so every pass fails at a different step:
    // opening, emptying or setting. Whichever it is, the clipboard must be closed afterwards.
    for (bool* failure : {&sys.fail_open_clipboard, &sys.fail_empty_clipboard, &sys.fail_set_clipboard}) {
        *failure = true;
        w.Click(IDC_COPY_BODY);  // a block not handed over is released (the leak checker would tell)
        *failure = false;
        EXPECT_FALSE(sys.clipboard_open);
    }
    // Covers the success message as well: a failed copy must not claim to have copied.
    EXPECT_TRUE(sys.shown.empty());
    EXPECT_FALSE(sys.clipboard);
}

// One row per command and point of failure. The calls counted by nth are those made after arming,
// just before the click.
struct WordFailure {
    const char* name;
    int button;
    int dialog;  // entry dialog that comes first, 0 for none
    bool confirm;
    C call;
    long nth;    // 0: the last call of that kind the command makes
    bool persistent;
    // True expects the alert, which is checked by its text alone, so those rows leave the caption
    // empty; false expects a box with caption and text.
    bool alert;
    const char* caption;
    const char* text;
};

class WordFailures : public UiTest, public ::testing::WithParamInterface<WordFailure> {};

TEST_P(WordFailures, ShowTheCommandsMessage) {
    const WordFailure f = GetParam();
    MakeStore({{1, "a"}}, Three());
    scripted::Window& w = Start();
    list(w).SetCurSel(1);
    // Filled by the first dialog's script and compared when the dialog reopens; the scripts share
    // it through the pointer.
    const auto typed = std::make_shared<EditTexts>();
    // A lambda because the same prompts are queued twice when a counting run comes first.
    const auto expect_prompts = [&] {
        if (f.dialog) sys.ExpectDialog(f.dialog, FillAndKeep({{IDC_TITLE_EDIT, "t"}, {IDC_BODY_EDIT, "b"}}, typed));
        if (f.confirm) sys.ExpectBox(texts::kCaptionConfirm, texts::kMsgConfirmWordDelete, Buttons::OkCancel);
    };
    // A failing read is one through the stream: read-only handles read from
    // a map of the file otherwise, which no read call stands between.
    const fault_io::MapsRefused maps(f.call == C::fread);
    long nth = f.nth;
    if (nth == 0) {
        // Count the command's calls in a run without faults on a copy of the
        // collection, then fail the last one.
        const auto bytes = testing_support::read_file(kDataFileName);
        expect_prompts();
        // The counting run succeeds, so it ends in the command's success message. This is the
        // copy's, as the copy row is the only one with nth 0.
        sys.ExpectBox(texts::kCaptionConfirm, texts::kMsgCopied, Buttons::Ok);
        fault_io::arm(0);
        w.Click(f.button);
        nth = fault_io::calls(f.call);
        fault_io::disarm();
        // Puts the collection back, so that the armed run makes the same calls as the counted one.
        testing_support::write_file(kDataFileName, bytes);
    }
    expect_prompts();
    if (f.alert) {
        sys.ExpectAlert(f.text);
    } else {
        sys.ExpectBox(f.caption, f.text, Buttons::Ok);
    }
    // The entry dialog opens again with what was typed.
    if (f.dialog) sys.ExpectDialog(f.dialog, Holds(typed));
    // Drops the prompts of the counting run, whose success message would fail the check further
    // down.
    sys.shown.clear();
    fault_io::arm(f.call, nth, f.persistent);
    w.Click(f.button);
    fault_io::disarm();
    // Shows that the chosen call was reached. If a command came to make fewer calls than nth, the
    // fault would never strike.
    EXPECT_TRUE(fault_io::fired());
    sys.Verify();
    for (const scripted::Prompt& p : sys.shown) EXPECT_NE(p.text, texts::kMsgCopied);
    // Nothing else was lost; the word the command was about is there as it
    // was or as it would have been.
    std::vector<std::string> titles;
    for (const Word& word : Words(1)) titles.push_back(word.title);
    // The word acted on, "two", is deliberately not looked for, because the fault may leave it old
    // or changed; its neighbours must survive.
    EXPECT_EQ(titles.front(), "one");
    EXPECT_NE(std::find(titles.begin(), titles.end(), "three"), titles.end());
}

// The numbers depend on how many calls a command makes before the step in question, so a change to
// its reads or opens can shift them. EditRead fails the first open, before any dialog, while
// EditOpen fails the second, after the dialog was confirmed. DeleteOpen likewise lets the first
// open pass, so the confirmation still comes up.
INSTANTIATE_TEST_SUITE_P(
    Table, WordFailures,
    ::testing::Values(
        WordFailure{"AddOpen", IDC_WORD_ADD, IDD_ADD_WORD, false, C::fopen, 1, true, false, texts::kCaptionWordAdd,
                    texts::kMsgCannotOpenOrCreate},
        WordFailure{"AddRead", IDC_WORD_ADD, IDD_ADD_WORD, false, C::fread, 2, false, true, "",
                    texts::kMsgWordAddFailed},
        WordFailure{"AddInsert", IDC_WORD_ADD, IDD_ADD_WORD, false, C::fflush, 1, false, true, "",
                    texts::kMsgWordAddFailed},
        WordFailure{"EditRead", IDC_WORD_EDIT, 0, false, C::fopen, 1, false, false, texts::kCaptionWordEdit,
                    texts::kMsgCannotOpenOrCreate},
        WordFailure{"EditOpen", IDC_WORD_EDIT, IDD_EDIT_WORD, false, C::fopen, 2, true, false,
                    texts::kCaptionWordEdit, texts::kMsgCannotOpenOrCreate},
        WordFailure{"EditRewrite", IDC_WORD_EDIT, IDD_EDIT_WORD, false, C::fwrite, 2, false, true, "",
                    texts::kMsgWordEditFailed},
        WordFailure{"DeleteOpen", IDC_WORD_DELETE, 0, true, C::fopen, 2, false, false, texts::kCaptionWordDelete,
                    texts::kMsgCannotOpenShort},
        WordFailure{"DeleteRead", IDC_WORD_DELETE, 0, true, C::fread, 14, false, true, "",
                    texts::kMsgWordDeleteFailed},
        WordFailure{"DeleteWrite", IDC_WORD_DELETE, 0, true, C::fwrite, 1, false, true, "",
                    texts::kMsgWordDeleteFailed},
        WordFailure{"CopyOpen", IDC_COPY_BODY, 0, false, C::fopen, 1, false, false, texts::kCaptionClipboard,
                    texts::kMsgCannotOpenShort},
        WordFailure{"CopyRead", IDC_COPY_BODY, 0, false, C::fread, 0, false, true, "", texts::kMsgCopyFailed}),
    [](const auto& info) { return std::string(info.param.name); });

// A command's message keeps its main text and names the cause of the
// failure under it: the file's full path and why, in the alert; why, in the
// box the window owns.
TEST_F(UiTest, ACommandsFailureNamesItsCauseUnderItsMessage) {
    using collection::Cause;
    // The error and the caption go together: the three rows with an errno value expect the alert,
    // and the two whose file goes expect a box.
    struct Case {
        const char* name;
        int button;
        int dialog;
        bool confirm;
        int error;  // what the failing write leaves in errno; 0: the file goes instead
        const char* caption;  // of a box; null: an alert
        const char* text;
        const char* detail;
    } cases[] = {
        {"add, disk full", IDC_WORD_ADD, IDD_ADD_WORD, false, ENOSPC, nullptr, texts::kMsgWordAddFailed,
         texts::kCauseDiskFull},
        {"edit, past the format's reach", IDC_WORD_EDIT, IDD_EDIT_WORD, false, EFBIG, nullptr,
         texts::kMsgWordEditFailed, texts::kCauseTooLarge},
        {"delete, read-only", IDC_WORD_DELETE, 0, true, EROFS, nullptr, texts::kMsgWordDeleteFailed,
         texts::kCauseReadOnly},
        {"delete, the file gone", IDC_WORD_DELETE, 0, true, 0, texts::kCaptionWordDelete, texts::kMsgCannotOpenShort,
         texts::kCauseMissing},
        {"copy, the file gone", IDC_COPY_BODY, 0, false, 0, texts::kCaptionClipboard, texts::kMsgCannotOpenShort,
         texts::kCauseMissing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass builds a new collection under the same name. After a pass that removed the
        // file this finds nothing, and its result is not looked at.
        std::remove(kDataFileName);
        MakeStore({{1, "a"}}, Three());
        scripted::Window& w = Start();
        list(w).SetCurSel(1);
        if (c.dialog) sys.ExpectDialog(c.dialog, TitleBody("t", "b"));
        // A file gone from under the window is noticed before the command
        // asks anything.
        if (c.confirm && c.error != 0)
            sys.ExpectBox(texts::kCaptionConfirm, texts::kMsgConfirmWordDelete, Buttons::OkCancel);
        if (c.caption == nullptr)
            sys.ExpectAlert(c.text);
        else
            sys.ExpectBox(c.caption, c.text, Buttons::Ok);
        // After the failure the entry dialog opens again; this script types nothing and cancels,
        // which ends the command.
        if (c.dialog) sys.ExpectDialog(c.dialog, Fill({}, winsys::IDCANCEL));
        sys.shown.clear();
        // Declared outside the branch so that the errno value stays in force through the click,
        // until the end of the pass.
        std::optional<fault_io::FailingWith> failing;
        if (c.error != 0) {
            failing.emplace(c.error);
            fault_io::arm(fault_io::Call::fflush, 1, true);
        } else {
            // Removed only after the window has listed the words and one is selected; otherwise
            // the command would have nothing to act on.
            ASSERT_EQ(std::remove(kDataFileName), 0);
        }
        w.Click(c.button);
        fault_io::disarm();
        sys.Verify();
        // Searched by text because the failure need not be the last prompt: in the add and edit
        // rows the reopened dialog comes after it.
        const auto shown = std::find_if(sys.shown.begin(), sys.shown.end(),
                                        [&](const scripted::Prompt& p) { return p.text == c.text; });
        ASSERT_NE(shown, sys.shown.end());
        // The box names the file by its full path above the cause.
        const std::string detail = c.error != 0 ? std::string(c.detail) : full_path(kDataFileName) + "\n" + c.detail;
        EXPECT_EQ(testing_support::utf8(shown->detail), testing_support::utf8(detail));
        if (c.caption == nullptr) {
            // The alert carries the path in a field of its own, so its detail is the bare cause,
            // whereas a box has both in the detail, split by a line break.
            EXPECT_EQ(shown->path, (std::filesystem::current_path() / kDataFileName).string());
        }
    }
}
