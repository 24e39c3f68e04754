/*
 * Drives the main window against a scripted system and checks the controls, the boxes shown and
 * the bytes of the data file. A test seeds the file with MakeStore or write_file, or leaves it
 * absent, and then calls Start, because the window loads its contents while opening. Expected
 * alerts and dialogs are queued before the action that raises them. A fatal error surfaces as a
 * thrown ProcessExit, so the test can go on to inspect the exit code and the file.
 */
#include <sys/stat.h>

#include "tests/support/fault_io.h"
#include "tests/ui/ui_fixture.h"

using testing_support::file_exists;
using testing_support::read_file;
using testing_support::write_file;

TEST_F(UiTest, FirstStartCreatesAnEmptyFileAndShowsNothing) {
    scripted::Window& w = Start();
    EXPECT_EQ(read_file(kDataFileName).size(), 548u);
    EXPECT_EQ(combo(w).GetCount(), 0);
    EXPECT_EQ(combo(w).GetCurSel(), -1);
    EXPECT_EQ(list(w).GetCount(), 0);
    EXPECT_TRUE(sys.shown.empty());
}

TEST_F(UiTest, StartFillsCategoriesAndSelectsFirstWord) {
    // The number before each word is its category's id: "a" and "c" belong to 1 and "b" to 2, so
    // the first category lists two words.
    MakeStore({{1, sjis("仕事")}, {2, sjis("家")}},
              {{1, {"a", "A"}}, {2, {"b", "B"}}, {1, {"c", "C"}}});
    scripted::Window& w = Start();
    EXPECT_EQ(combo(w).items, (std::vector<std::string>{sjis("仕事"), sjis("家")}));
    EXPECT_EQ(combo(w).GetCurSel(), 0);
    EXPECT_EQ(list(w).GetCount(), 2);
    EXPECT_EQ(list(w).GetCurSel(), 0);
    // The about item and both icons.
    ASSERT_EQ(w.menu.items.size(), 2u);
    EXPECT_EQ(w.menu.items[0].first, 0u);
    EXPECT_EQ(w.menu.items[1], (std::pair<uint32_t, std::string>{IDM_ABOUTBOX, texts::kStringAboutBox}));
    EXPECT_EQ(w.big_icon.resource_id, IDR_MAINFRAME);
    EXPECT_EQ(w.small_icon.resource_id, IDR_MAINFRAME);
}

TEST_F(UiTest, CategoriesWithoutWordsGiveAnEmptyList) {
    MakeStore({{1, "a"}, {2, "b"}});
    scripted::Window& w = Start();
    EXPECT_EQ(combo(w).GetCurSel(), 0);
    EXPECT_EQ(list(w).GetCount(), 0);
    EXPECT_EQ(list(w).GetCurSel(), -1);
}

TEST_F(UiTest, SelectionChangeRefillsAndSelectsFirstWord) {
    MakeStore({{1, "a"}, {2, "b"}, {3, "c"}}, {{2, {"x", ""}}, {2, {"y", ""}}, {2, {"z", ""}}, {1, {"w", ""}}});
    scripted::Window& w = Start();
    // The argument is a combo position, not an id: position 1 is category 2 with three words,
    // position 2 is category 3 with none.
    w.SelectCategory(IDC_CATEGORY_COMBO, 1);
    EXPECT_EQ(list(w).GetCount(), 3);
    EXPECT_EQ(list(w).GetCurSel(), 0);
    w.SelectCategory(IDC_CATEGORY_COMBO, 2);
    EXPECT_EQ(list(w).GetCount(), 0);
    EXPECT_EQ(list(w).GetCurSel(), -1);
}

TEST_F(UiTest, FileOfAnotherKindAlertsAndExits) {
    // At 600 bytes the file is longer than the 548 of an empty store, so it is not refused for
    // being short. It must also survive the refusal unchanged.
    write_file(kDataFileName, std::vector<uint8_t>(600, 'x'));
    sys.ExpectAlert(texts::kMsgCannotOpenOrCreate);
    EXPECT_THROW(Start(), scripted::ProcessExit);
    EXPECT_EQ(sys.exit_code, -1);
    EXPECT_EQ(read_file(kDataFileName), std::vector<uint8_t>(600, 'x'));
}

TEST_F(UiTest, AnEmptyFileLeftByAKilledFirstStartBecomesTheStore) {
    // Zero length counts as a first start, unlike the foreign content above, and the file is
    // filled without an alert.
    write_file(kDataFileName, {});
    Start();
    EXPECT_EQ(read_file(kDataFileName).size(), 548u);
    EXPECT_TRUE(sys.shown.empty());
}

TEST_F(UiTest, PaintThatCannotOpenTheFileExits) {
    MakeStore({{1, "a"}}, {{1, {"t", "b"}}});
    // Start needs the file too, so the failure is armed only once the window is open.
    scripted::Window& w = Start();
    // The file can be neither opened nor created for the record.
    fault_io::arm(fault_io::Call::fopen, 1, true);
    sys.ExpectAlert(texts::kMsgCannotOpenOrCreate);
    EXPECT_THROW(w.PaintItem(IDC_WORD_LIST, 0, winsys::ODA_DRAWENTIRE), scripted::ProcessExit);
    fault_io::disarm();
    EXPECT_EQ(sys.exit_code, -1);
}

TEST_F(UiTest, RefreshWordsAlertsWhenTheCategoryCannotBeRead) {
    MakeStore({{1, "a"}});
    scripted::Window& w = Start();
    ASSERT_EQ(std::remove(kDataFileName), 0);
    sys.ExpectAlert(texts::kMsgListRefreshFailed);
    dlg.RefreshWords();
    EXPECT_EQ(list(w).GetCount(), 0);
    // A refresh reports the missing file but, unlike a start, must not create a new one.
    EXPECT_FALSE(file_exists(kDataFileName));
}

TEST_F(UiTest, AboutBoxFromTheSystemMenu) {
    scripted::Window& w = Start();
    sys.ExpectDialog(IDD_ABOUTBOX, {});
    w.SysCommand(IDM_ABOUTBOX);
    sys.Verify();
    w.SysCommand(winsys::SC_MINIMIZE);
    // The list holds only the minimize command, which shows that the about command was not passed
    // on to default handling as well.
    EXPECT_EQ(w.default_sys_commands, std::vector<uint32_t>{winsys::SC_MINIMIZE});
}

TEST_F(UiTest, MinimizedPaintCentresTheIcon) {
    scripted::Window& w = Start();
    EXPECT_TRUE(w.Paint().empty());
    w.iconic = true;
    const auto ops = w.Paint();
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(ops[0].kind, scripted::Op::Kind::EraseIcon);
    EXPECT_EQ(ops[1].kind, scripted::Op::Kind::Icon);
    // Integer division drops the half: 447 / 2 gives 223 here, and 351 / 2 gives 175 below.
    EXPECT_EQ(ops[1].rect.left, (478 - 32 + 1) / 2);
    EXPECT_EQ(ops[1].rect.top, (382 - 32 + 1) / 2);
}

// A dialog's overrides are called whatever its command table lists: an
// override that the table forgot must not be silently skipped.
TEST(DialogDispatch, OverridesArriveWithoutTableEntries) {
    struct Probe : winsys::Dialog {
        Probe() : Dialog(kAboutTemplate, nullptr) {}
        void OnPaint(winsys::Surface&) override { ++paints; }
        void OnDrawItem(int id, winsys::DrawItem*) override { drawn = id; }
        void OnSysCommand(uint32_t id, intptr_t) override { command = id; }
        // Paints are counted rather than flagged, so a paint delivered twice fails the test too.
        int paints = 0, drawn = 0;
        uint32_t command = 0;
    } probe;
    scripted::System sys;
    scripted::Window& w = sys.Open(probe);
    w.Paint();
    w.SysCommand(IDM_ABOUTBOX);
    winsys::DrawItem item{};
    // This goes straight to the dialog, not through the window; the override ignores the item, so
    // a zeroed one is enough.
    probe.DispatchDrawItem(IDC_WORD_LIST, &item);
    EXPECT_EQ(probe.paints, 1);
    EXPECT_EQ(probe.command, IDM_ABOUTBOX);
    EXPECT_EQ(probe.drawn, IDC_WORD_LIST);
}
