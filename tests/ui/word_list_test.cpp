#include <filesystem>

#include "store/vek.h"
#include "tests/support/vek_builder.h"
#include "tests/ui/ui_fixture.h"

using scripted::Op;
using K = scripted::Op::Kind;

namespace {

std::vector<K> kinds(const std::vector<Op>& ops) {
    std::vector<K> out;
    for (const Op& op : ops) out.push_back(op.kind);
    return out;
}

}  // namespace

TEST_F(UiTest, ItemPaintShowsTitleAndBodyInTheirColumns) {
    MakeStore({{1, "c"}}, {{1, {sjis("挨拶"), sjis("こんにちは\r\n二行目")}}, {1, {"t2", "b2"}}});
    scripted::Window& w = Start();
    list(w).SetCurSel(-1);

    // The columns are laid out for the reference dialog font and follow the
    // window's font: at its base units, and at one and a half times them.
    // The body column ends where the list does, if that is sooner, so that
    // text cut short ends in its ellipsis where it can be seen.
    struct Case {
        double scale;
        int list_width;
        winsys::Rect title, body;
    };
    for (const Case& c : {Case{1.0, 280, {3, 19, 80, 32}, {85, 19, 280, 32}},
                          Case{1.0, 500, {3, 19, 80, 32}, {85, 19, 290, 32}},
                          Case{1.5, 280, {5, 21, 120, 32}, {128, 21, 280, 32}},
                          Case{1.5, 500, {5, 21, 120, 32}, {128, 21, 435, 32}}}) {
        SCOPED_TRACE(testing::Message() << c.scale << " " << c.list_width);
        w.design_scale = c.scale;
        list(w).width = c.list_width;
        const auto normal = w.PaintItem(IDC_WORD_LIST, 1, winsys::ODA_DRAWENTIRE);
        ASSERT_EQ(kinds(normal), (std::vector<K>{K::Fill, K::Text, K::Text}));
        EXPECT_EQ(normal[0].rect, (winsys::Rect{0, 16, c.list_width, 32}));
        EXPECT_EQ(normal[1].text, "t2");
        EXPECT_EQ(normal[1].rect, c.title);
        EXPECT_EQ(normal[2].text, "b2");
        EXPECT_EQ(normal[2].rect, c.body);
        // Each column is one line, cut with an ellipsis.
        for (int i : {1, 2}) EXPECT_EQ(normal[i].format, winsys::DT_SINGLELINE | winsys::DT_END_ELLIPSIS);
    }
    list(w).width = 280;
    w.design_scale = 1.0;

    list(w).SetCurSel(0);
    const auto selected = w.PaintItem(IDC_WORD_LIST, 0, winsys::ODA_DRAWENTIRE);
    EXPECT_EQ(kinds(selected), (std::vector<K>{K::Fill, K::Text, K::Text, K::Invert}));
    EXPECT_EQ(selected[1].text, sjis("挨拶"));
    EXPECT_EQ(selected[2].text, sjis("こんにちは\r\n二行目"));

    w.focused_control = IDC_WORD_LIST;
    EXPECT_EQ(kinds(w.PaintItem(IDC_WORD_LIST, 0, winsys::ODA_DRAWENTIRE)),
              (std::vector<K>{K::Fill, K::Text, K::Text, K::Invert, K::Focus}));
}

TEST_F(UiTest, SelectionAndFocusChangesOnlyToggleWithoutReading) {
    MakeStore({{1, "c"}}, {{1, {"t", "b"}}});
    scripted::Window& w = Start();
    // Removing the file proves nothing is read: a read would fail or exit.
    ASSERT_EQ(std::remove(kDataFileName), 0);
    EXPECT_EQ(kinds(w.PaintItem(IDC_WORD_LIST, 0, winsys::ODA_SELECT)), std::vector<K>{K::Invert});
    EXPECT_EQ(kinds(w.PaintItem(IDC_WORD_LIST, 0, winsys::ODA_FOCUS)), std::vector<K>{K::Focus});
    EXPECT_EQ(kinds(w.PaintItem(IDC_WORD_LIST, 0, winsys::ODA_SELECT | winsys::ODA_FOCUS)),
              (std::vector<K>{K::Invert, K::Focus}));
    EXPECT_FALSE(testing_support::file_exists(kDataFileName));
}

TEST_F(UiTest, DamagedRecordsPaintWithinTheirFields) {
    // A short record, an overlong one and one without terminators.
    VekHandle h{};
    ASSERT_EQ(vek_create(kDataFileName, &h), VEK_OK);
    uint8_t cat[kCategoryRecordSize] = {1, 0, 0, 0, 'c'};
    ASSERT_EQ(vek_insert(&h, 0, sizeof cat, cat), VEK_OK);
    ASSERT_EQ(vek_insert(&h, 1, 3, "abc"), VEK_OK);
    std::vector<char> full(300, 'x');
    ASSERT_EQ(vek_insert(&h, 1, static_cast<int32_t>(full.size()), full.data()), VEK_OK);
    std::vector<char> bad(192, '\x81');  // lead bytes only: not valid text
    ASSERT_EQ(vek_insert(&h, 1, 192, bad.data()), VEK_OK);
    vek_close(&h);

    scripted::Window& w = Start();
    ASSERT_EQ(list(w).GetCount(), 3);
    auto short_ops = w.PaintItem(IDC_WORD_LIST, 0, winsys::ODA_DRAWENTIRE);
    EXPECT_EQ(short_ops[1].text, "abc");
    EXPECT_EQ(short_ops[2].text, "");
    auto long_ops = w.PaintItem(IDC_WORD_LIST, 1, winsys::ODA_DRAWENTIRE);
    EXPECT_EQ(long_ops[1].text, std::string(64, 'x'));
    EXPECT_EQ(long_ops[2].text, std::string(128, 'x'));
    auto bad_ops = w.PaintItem(IDC_WORD_LIST, 2, winsys::ODA_DRAWENTIRE);
    EXPECT_EQ(bad_ops[1].text.size(), 64u);
}

TEST_F(UiTest, ItemsPastTheGroupDrawNoText) {
    MakeStore({{1, "c"}}, {{1, {"t", "b"}}});
    scripted::Window& w = Start();
    EXPECT_EQ(kinds(w.PaintItem(IDC_WORD_LIST, 5, winsys::ODA_DRAWENTIRE)), std::vector<K>{K::Fill});
}

struct ArrowCase {
    int count;
    int selection;
    uint32_t key;
    int expected;
};

class ArrowKeys : public UiTest, public ::testing::WithParamInterface<ArrowCase> {};

TEST_P(ArrowKeys, MoveTheWordSelectionWithWrapAround) {
    const ArrowCase c = GetParam();
    std::vector<std::pair<int32_t, Word>> words;
    for (int i = 0; i < c.count; ++i) words.push_back({1, {"w" + std::to_string(i), ""}});
    MakeStore({{1, "a"}, {2, "b"}}, words);
    scripted::Window& w = Start();
    list(w).SetCurSel(c.selection);
    // Pressed with the focus on the combo box: the keys never reach it.
    EXPECT_TRUE(w.KeyDown(c.key, IDC_CATEGORY_COMBO));
    EXPECT_EQ(list(w).GetCurSel(), c.expected);
    EXPECT_EQ(combo(w).GetCurSel(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArrowKeys,
    ::testing::Values(ArrowCase{3, -1, winsys::VK_DOWN, 0}, ArrowCase{3, -1, winsys::VK_UP, 2},
                      ArrowCase{3, 2, winsys::VK_DOWN, 0}, ArrowCase{3, 0, winsys::VK_UP, 2},
                      ArrowCase{3, 1, winsys::VK_DOWN, 2}, ArrowCase{3, 1, winsys::VK_UP, 0},
                      ArrowCase{0, -1, winsys::VK_DOWN, -1}, ArrowCase{0, -1, winsys::VK_UP, -1}));

TEST_F(UiTest, OtherKeysAreNotConsumed) {
    scripted::Window& w = Start();
    EXPECT_FALSE(w.KeyDown(0x0D, IDC_WORD_LIST));
    EXPECT_FALSE(w.KeyDown(0x25, IDC_WORD_LIST));
}

TEST_F(UiTest, ArrowsWithAModifierAreLeftToTheFocusedControl) {
    MakeStore({{1, "a"}}, {{1, {"w0", ""}}, {1, {"w1", ""}}, {1, {"w2", ""}}});
    scripted::Window& w = Start();
    list(w).SetCurSel(1);
    // Alt+Down opens the combo box's list; Shift and Ctrl with an arrow
    // belong to the focused control too.
    for (uint32_t modifiers : {winsys::MOD_ALT, winsys::MOD_CONTROL, winsys::MOD_SHIFT,
                               winsys::MOD_SHIFT | winsys::MOD_CONTROL}) {
        SCOPED_TRACE(modifiers);
        EXPECT_FALSE(w.KeyDown(winsys::VK_DOWN, IDC_CATEGORY_COMBO, modifiers));
        EXPECT_FALSE(w.KeyDown(winsys::VK_UP, IDC_CATEGORY_COMBO, modifiers));
        EXPECT_EQ(list(w).GetCurSel(), 1);
    }
    EXPECT_TRUE(w.KeyDown(winsys::VK_DOWN, IDC_CATEGORY_COMBO));
    EXPECT_EQ(list(w).GetCurSel(), 2);
}

namespace {

// The title drawn for each item of a repaint ("" for none).
std::vector<std::string> titles(const std::vector<std::vector<Op>>& items) {
    std::vector<std::string> out;
    for (const auto& ops : items) out.push_back(ops.size() > 1 && ops[1].kind == K::Text ? ops[1].text : "");
    return out;
}

}  // namespace

TEST_F(UiTest, ARepaintReadsItsItemsInOneWalkAndKeepsNothingAfterIt) {
    // The words of category 1 lie between those of category 2, so that a
    // walk in file order instead of chain order would show the wrong ones.
    std::vector<std::pair<int32_t, Word>> words;
    for (int i = 0; i < 6; ++i) {
        words.push_back({1, {"w" + std::to_string(i), "b"}});
        words.push_back({2, {"x" + std::to_string(i), "b"}});
    }
    MakeStore({{1, "one"}, {2, "two"}}, words);
    scripted::Window& w = Start();
    list(w).SetCurSel(3);
    w.focused_control = IDC_WORD_LIST;

    struct Range {
        int first, last;
    };
    for (const Range range : {Range{0, 6}, Range{2, 5}, Range{5, 6}, Range{4, 9}}) {
        SCOPED_TRACE(std::to_string(range.first) + " to " + std::to_string(range.last));
        fault_io::arm(0);
        const auto repainted = w.Repaint(IDC_WORD_LIST, range.first, range.last);
        const long opens = fault_io::calls(fault_io::Call::fopen);
        fault_io::disarm();
        EXPECT_EQ(opens, 1);
        // Each item shows what painting it on its own shows.
        ASSERT_EQ(repainted.size(), static_cast<size_t>(range.last - range.first));
        for (int i = range.first; i < range.last; ++i) {
            const auto& ops = repainted[static_cast<size_t>(i - range.first)];
            EXPECT_EQ(kinds(ops), kinds(w.PaintItem(IDC_WORD_LIST, i, winsys::ODA_DRAWENTIRE))) << i;
            if (i < 6) {
                EXPECT_EQ(ops[1].text, "w" + std::to_string(i));
            }
        }
    }

    // Items out of order within one repaint: the walk starts again where
    // it cannot go on.
    dlg.OnDrawItemsBegin(IDC_WORD_LIST);
    std::vector<std::vector<Op>> out_of_order;
    for (int i : {4, 1, 1, 5, 0}) out_of_order.push_back(w.PaintItem(IDC_WORD_LIST, i, winsys::ODA_DRAWENTIRE));
    dlg.OnDrawItemsEnd(IDC_WORD_LIST);
    EXPECT_EQ(titles(out_of_order), (std::vector<std::string>{"w4", "w1", "w1", "w5", "w0"}));

    // Another program changes the file between two repaints: the second
    // shows the change, nothing of the first walk is kept.
    WordRecord fresh{};
    set_field(fresh.title, kNameSize, "new");
    ASSERT_EQ(collection::replace_word(kDataFileName, {1, 2, -1}, fresh), collection::Status::Ok);
    EXPECT_EQ(titles(w.Repaint(IDC_WORD_LIST, 1, 4)), (std::vector<std::string>{"w1", "new", "w3"}));
    ASSERT_EQ(std::remove(kDataFileName), 0);
    MakeStore({{1, "one"}}, {{1, {"only", "b"}}});
    EXPECT_EQ(titles(w.Repaint(IDC_WORD_LIST, 0, 2)), (std::vector<std::string>{"only", ""}));
}

TEST_F(UiTest, AFileThatCannotBeOpenedInAPaintIsDealtWithOnceThePaintHasEnded) {
    // Whether a repaint of three items or an item painted on its own (an
    // accessibility query): never an alert or an exit inside an item's
    // paint (the scripted system fails the test on either), one alert after
    // it, and the exit status the start gives.
    for (const bool alone : {false, true}) {
        SCOPED_TRACE(alone ? "one item alone" : "a repaint");
        std::filesystem::remove_all(kDataFileName);
        MakeStore({{1, "c"}}, {{1, {"a", "1"}}, {1, {"b", "2"}}, {1, {"c", "3"}}});
        scripted::Window& w = Start();
        ASSERT_EQ(std::remove(kDataFileName), 0);
        ASSERT_TRUE(std::filesystem::create_directory(kDataFileName));
        sys.ExpectAlert(texts::kMsgCannotOpenOrCreate);
        if (alone)
            EXPECT_THROW(w.PaintItem(IDC_WORD_LIST, 1, winsys::ODA_DRAWENTIRE), scripted::ProcessExit);
        else
            EXPECT_THROW(w.Repaint(IDC_WORD_LIST, 0, 3), scripted::ProcessExit);
        EXPECT_EQ(sys.exit_code, -1);
        ASSERT_FALSE(sys.shown.empty());
        EXPECT_EQ(sys.shown.back().detail, texts::kReasonDirectory);
        sys.exit_code.reset();
    }
}

TEST_F(UiTest, AFileRemovedUnderARepaintIsMadeAgainOnceThePaintHasEnded) {
    MakeStore({{1, "c"}}, {{1, {"a", "1"}}, {1, {"b", "2"}}});
    scripted::Window& w = Start();
    ASSERT_EQ(std::remove(kDataFileName), 0);
    const auto painted = w.Repaint(IDC_WORD_LIST, 0, 2);
    // Nothing to read: the items are drawn blank, and the file is a store
    // again afterwards, as at a first start.
    EXPECT_EQ(kinds(painted[1]), std::vector<K>{K::Fill});
    EXPECT_EQ(Categories(), std::vector<Category>{});
    EXPECT_FALSE(sys.exit_code.has_value());
}

TEST_F(UiTest, ARowIsReadAtItsNodeWithoutAWalkFromTheHead) {
    std::vector<std::pair<int32_t, Word>> words;
    for (int i = 0; i < 6; ++i) words.push_back({1, {"w" + std::to_string(i), "b"}});
    MakeStore({{1, "one"}}, words);
    scripted::Window& w = Start();
    std::vector<int32_t> nodes;
    ASSERT_EQ(collection::list_word_nodes(kDataFileName, 1, &nodes), collection::Status::Ok);
    ASSERT_EQ(nodes.size(), 6u);
    // The chain is cut behind w1: no walk from the group's head gets past
    // it, and w2's place no longer links to it. The rows behind the cut are
    // drawn all the same, each from its own node.
    testing_support::VekImage image(testing_support::read_file(kDataFileName));
    image.set(nodes[1], testing_support::kGroupNext, nodes[1] + 4);
    image.save(kDataFileName);
    EXPECT_EQ(titles(w.Repaint(IDC_WORD_LIST, 0, 6)), (std::vector<std::string>{"w0", "w1", "", "w3", "w4", "w5"}));
}
