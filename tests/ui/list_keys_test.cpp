// The keys and the double click of the word list, which act as the
// buttons do; which commands are enabled; the empty list's hint; the tip
// with a word's whole text.
#include "tests/ui/ui_fixture.h"

using winsys::Buttons;

namespace {

std::vector<std::pair<int32_t, Word>> Three() {
    return {{1, {"one", "1"}}, {1, {"two", "2"}}, {1, {"three", "3"}}};
}

constexpr int kCommands[] = {IDC_CATEGORY_EDIT, IDC_CATEGORY_DELETE, IDC_WORD_ADD,
                             IDC_WORD_EDIT,     IDC_WORD_DELETE,     IDC_COPY_BODY};

// The commands enabled now, in the order of kCommands.
std::vector<int> EnabledCommands(scripted::Window& w) {
    std::vector<int> out;
    for (int id : kCommands)
        if (w.Enabled(id)) out.push_back(id);
    return out;
}

}  // namespace

TEST_F(UiTest, CopyKeysAndDoubleClickCopyAsTheButtonDoes) {
    MakeStore({{1, "c"}}, Three());
    scripted::Window& w = Start();
    const struct {
        const char* name;
        std::function<void()> press;
        int word;  // the word selected before, and copied
    } cases[] = {
        {"Ctrl+C", [&] { EXPECT_TRUE(w.KeyDown('C', IDC_WORD_LIST, winsys::MOD_CONTROL)); }, 1},
        {"Ctrl+Insert", [&] { EXPECT_TRUE(w.KeyDown(winsys::VK_INSERT, IDC_WORD_LIST, winsys::MOD_CONTROL)); }, 2},
        {"double click on another word", [&] { w.DoubleClick(IDC_WORD_LIST, 0); }, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name).starts_with("Ctrl")) list(w).SetCurSel(c.word);
        sys.clipboard.reset();
        sys.ExpectBox(texts::kCaptionConfirm, texts::kMsgCopied, Buttons::Ok);
        c.press();
        sys.Verify();
        EXPECT_EQ(sys.clipboard, std::to_string(c.word + 1));
        EXPECT_EQ(list(w).GetCurSel(), c.word);
    }
}

TEST_F(UiTest, DeleteF2AndInsertOnTheListActAsTheirButtons) {
    MakeStore({{1, "c"}}, Three());
    scripted::Window& w = Start();
    list(w).SetCurSel(1);

    // Delete asks first, as 削除 does; Cancel keeps the word.
    sys.ExpectBox(texts::kCaptionConfirm, texts::kMsgConfirmWordDelete, Buttons::OkCancel, winsys::IDCANCEL);
    EXPECT_TRUE(w.KeyDown(winsys::VK_DELETE, IDC_WORD_LIST));
    sys.Verify();
    EXPECT_EQ(Words(1).size(), 3u);
    sys.ExpectBox(texts::kCaptionConfirm, texts::kMsgConfirmWordDelete, Buttons::OkCancel);
    EXPECT_TRUE(w.KeyDown(winsys::VK_DELETE, IDC_WORD_LIST));
    sys.Verify();
    EXPECT_EQ(Words(1), (std::vector<Word>{{"one", "1"}, {"three", "3"}}));
    EXPECT_EQ(list(w).GetCurSel(), 1);

    sys.ExpectDialog(IDD_EDIT_WORD, [](scripted::Window& d) {
        EXPECT_EQ(d.edit(IDC_TITLE_EDIT).text, "three");
        d.edit(IDC_BODY_EDIT).text = "3!";
        return winsys::IDOK;
    });
    EXPECT_TRUE(w.KeyDown(winsys::VK_F2, IDC_WORD_LIST));
    sys.Verify();
    EXPECT_EQ(Words(1)[1], (Word{"three", "3!"}));

    sys.ExpectDialog(IDD_ADD_WORD, Fill({{IDC_TITLE_EDIT, "four"}, {IDC_BODY_EDIT, "4"}}));
    EXPECT_TRUE(w.KeyDown(winsys::VK_INSERT, IDC_WORD_LIST));
    sys.Verify();
    EXPECT_EQ(Words(1).back(), (Word{"four", "4"}));
    EXPECT_EQ(list(w).GetCurSel(), 2);
}

TEST_F(UiTest, TheListKeysActOnlyOnTheListAndOnlyAsThemselves) {
    MakeStore({{1, "c"}}, Three());
    scripted::Window& w = Start();
    list(w).SetCurSel(0);
    // Elsewhere the keys belong to the focused control: a Delete in the
    // combo box deletes no word; so do other modifiers on the list.
    const struct {
        uint32_t key;
        int control;
        uint32_t modifiers;
    } cases[] = {
        {winsys::VK_DELETE, IDC_CATEGORY_COMBO, 0},
        {'C', IDC_CATEGORY_COMBO, winsys::MOD_CONTROL},
        {winsys::VK_F2, IDC_CLOSE, 0},
        {winsys::VK_INSERT, IDC_CATEGORY_ADD, 0},
        {'C', IDC_WORD_LIST, 0},
        {'C', IDC_WORD_LIST, winsys::MOD_CONTROL | winsys::MOD_SHIFT},
        {winsys::VK_DELETE, IDC_WORD_LIST, winsys::MOD_SHIFT},
        {winsys::VK_INSERT, IDC_WORD_LIST, winsys::MOD_SHIFT},
        {0x0D, IDC_WORD_LIST, 0},  // Enter closes the window, as before
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " on " << c.control << " with " << c.modifiers);
        EXPECT_FALSE(w.KeyDown(c.key, c.control, c.modifiers));
    }
    EXPECT_EQ(Words(1).size(), 3u);
    EXPECT_FALSE(sys.clipboard.has_value());
}

TEST_F(UiTest, CommandsAreEnabledWhenThereIsSomethingForThemToActOn) {
    const std::vector<int> kAll(std::begin(kCommands), std::end(kCommands));
    const std::vector<int> kNoWord{IDC_CATEGORY_EDIT, IDC_CATEGORY_DELETE, IDC_WORD_ADD};

    // The first start: nothing but 分類 追加 can act, and the list says
    // what to add first.
    scripted::Window& w = Start();
    EXPECT_EQ(EnabledCommands(w), std::vector<int>{});
    EXPECT_EQ(list(w).empty_text, texts::kHintNoCategory);

    sys.ExpectDialog(IDD_ADD_CATEGORY, Fill({{IDC_NAME_EDIT, "a"}}));
    w.Click(IDC_CATEGORY_ADD);
    EXPECT_EQ(EnabledCommands(w), kNoWord);
    EXPECT_EQ(list(w).empty_text, texts::kHintNoWord);

    sys.ExpectDialog(IDD_ADD_WORD, Fill({{IDC_TITLE_EDIT, "t"}, {IDC_BODY_EDIT, "b"}}));
    w.Click(IDC_WORD_ADD);
    EXPECT_EQ(EnabledCommands(w), kAll);

    // Up on the only word wraps to it; the list keeps a selection.
    w.KeyDown(winsys::VK_UP, IDC_WORD_LIST);
    EXPECT_EQ(EnabledCommands(w), kAll);

    sys.ExpectBox(texts::kCaptionConfirm, texts::kMsgConfirmWordDelete, Buttons::OkCancel);
    w.Click(IDC_WORD_DELETE);
    EXPECT_EQ(EnabledCommands(w), kNoWord);

    sys.ExpectBox(texts::kCaptionConfirm, texts::kMsgConfirmCategoryDelete, Buttons::OkCancel);
    w.Click(IDC_CATEGORY_DELETE);
    EXPECT_EQ(EnabledCommands(w), std::vector<int>{});
    EXPECT_EQ(list(w).empty_text, texts::kHintNoCategory);
}

TEST_F(UiTest, CommandStatesFollowTheSelectionAndTheFile) {
    MakeStore({{1, "a"}, {2, "b"}}, {{1, {"t", "b"}}});
    scripted::Window& w = Start();
    const std::vector<int> kAll(std::begin(kCommands), std::end(kCommands));
    const std::vector<int> kNoWord{IDC_CATEGORY_EDIT, IDC_CATEGORY_DELETE, IDC_WORD_ADD};
    EXPECT_EQ(EnabledCommands(w), kAll);
    w.SelectCategory(IDC_CATEGORY_COMBO, 1);  // no words
    EXPECT_EQ(EnabledCommands(w), kNoWord);
    w.SelectCategory(IDC_CATEGORY_COMBO, 0);
    EXPECT_EQ(EnabledCommands(w), kAll);

    // The user's own selection of nothing is followed too.
    list(w).SetCurSel(-1);
    w.dialog().DispatchNotify(IDC_WORD_LIST, winsys::LBN_SELCHANGE);
    EXPECT_EQ(EnabledCommands(w), kNoWord);
    w.KeyDown(winsys::VK_DOWN, IDC_CATEGORY_COMBO);
    EXPECT_EQ(EnabledCommands(w), kAll);

    // Another program deletes the only word: the window follows, and so do
    // the commands.
    ASSERT_EQ(collection::delete_word(kDataFileName, {1, 0}), collection::Status::Ok);
    w.DataFileChanged();
    EXPECT_EQ(list(w).GetCount(), 0);
    EXPECT_EQ(EnabledCommands(w), kNoWord);
}

TEST_F(UiTest, TheTipOfAWordIsItsWholeTitleAndBody) {
    const std::string title(63, 'T');
    const std::string body = sjis("一行目") + "\r\n" + std::string(100, 'b');
    MakeStore({{1, "a"}}, {{1, {"t", "b"}}, {1, {title, body}}});
    scripted::Window& w = Start();
    EXPECT_EQ(w.ItemTip(IDC_WORD_LIST, 1), title + "\r\n" + body);
    EXPECT_EQ(w.ItemTip(IDC_WORD_LIST, 0), std::string("t\r\nb"));
    EXPECT_EQ(w.ItemTip(IDC_WORD_LIST, 2), std::nullopt);
    EXPECT_EQ(w.ItemTip(IDC_WORD_LIST, -1), std::nullopt);
    EXPECT_EQ(w.ItemTip(IDC_CATEGORY_COMBO, 0), std::nullopt);

    // A row whose word another program has replaced shows no stale text.
    WordRecord other{};
    set_field(other.title, kNameSize, "other");
    ASSERT_EQ(collection::replace_word(kDataFileName, {1, 1}, other), collection::Status::Ok);
    EXPECT_EQ(w.ItemTip(IDC_WORD_LIST, 1), std::nullopt);
}
