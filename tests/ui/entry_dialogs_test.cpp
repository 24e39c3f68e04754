/*
 * Runs the category and word entry dialogs against a scripted window system and checks what ends
 * up in the caller's fixed-size char buffers. Each test gives a dialog its buffers, lets a script
 * read and change the edits and close with OK or Cancel, then inspects the buffers once the modal
 * call has returned.
 */
#include <cstring>

#include "tests/ui/ui_fixture.h"
#include "ui/entry_dialogs.h"

namespace {

// Runs `dlg` through the scripted system with `script` and returns the
// modal result.
int RunDialog(scripted::System& sys, winsys::Dialog& dlg, scripted::DialogScript script) {
    // The script has to be queued first: DoModal returns only after the dialog has been closed,
    // and the script is what closes it.
    sys.ExpectDialog(dlg.Template().id, std::move(script));
    return dlg.DoModal();
}

}  // namespace

TEST_F(UiTest, NameDialogsTakeExactlyWhatTheFieldKeeps) {
    char name[kNameSize];
    // With no zero byte in the buffer beforehand, the terminator checked at name[63] can only have
    // come from the dialog.
    std::memset(name, 'z', sizeof name);
    CAddCategoryDlg add(nullptr, name);
    EXPECT_EQ(RunDialog(sys, add, [](scripted::Window& d) {
                  EXPECT_TRUE(d.edit(IDC_NAME_EDIT).text.empty());
                  EXPECT_TRUE(d.edit(IDC_NAME_EDIT).focused);
                  EXPECT_EQ(d.edit(IDC_NAME_EDIT).Type(std::string(64, 'a')), 63);  // the 64th is refused
                  return winsys::IDOK;
              }),
              winsys::IDOK);
    EXPECT_EQ(std::string(name, 63), std::string(63, 'a'));
    EXPECT_EQ(name[63], '\0');

    // 31 double-byte characters and one single byte fill the field; a 32nd
    // double-byte character does not fit.
    CEditCategoryDlg edit(nullptr, name);
    std::string wide;
    for (int i = 0; i < 32; ++i) wide += sjis("漢");
    RunDialog(sys, edit, [&](scripted::Window& d) {
        EXPECT_EQ(d.edit(IDC_NAME_EDIT).text, std::string(63, 'a'));
        // The edit opens full with the 63 bytes stored by the first dialog, so nothing could be
        // typed until it is emptied.
        d.edit(IDC_NAME_EDIT).text.clear();
        EXPECT_EQ(d.edit(IDC_NAME_EDIT).Type(wide.substr(0, 62) + "b" + sjis("漢")), 63);
        return winsys::IDOK;
    });
    EXPECT_EQ(std::string(name), wide.substr(0, 62) + "b");
}

TEST_F(UiTest, OkWithEmptyEditsStoresEmptyTextAndClearsTheRest) {
    WordRecord record;
    std::memset(&record, 'q', sizeof record);
    // The title ends at its first zero byte, so the edit shows "old" while "junk" and the 'q'
    // filler stay behind it.
    std::memcpy(record.title, "old\0junk", 8);
    record.body[0] = '\0';
    CEditWordDlg dlg(nullptr, record.title, record.body);
    RunDialog(sys, dlg, [](scripted::Window& d) {
        EXPECT_EQ(d.edit(IDC_TITLE_EDIT).text, "old");
        d.edit(IDC_TITLE_EDIT).text.clear();
        return winsys::IDOK;
    });
    // The explicit length makes the comparison cover bytes past the terminator, where leftovers
    // would otherwise go unseen.
    EXPECT_EQ(std::string(record.title, sizeof record.title), std::string(kNameSize, '\0'));
    EXPECT_EQ(std::string(record.body, sizeof record.body), std::string(kBodySize, '\0'));
}

TEST_F(UiTest, BodyKeepsLineBreaksAndItsLimit) {
    WordRecord record{};
    CAddWordDlg dlg(nullptr, record.title, record.body);
    RunDialog(sys, dlg, [](scripted::Window& d) {
        EXPECT_EQ(d.edit(IDC_BODY_EDIT).limit, 127);
        EXPECT_EQ(d.edit(IDC_TITLE_EDIT).limit, 63);
        EXPECT_TRUE(d.edit(IDC_TITLE_EDIT).focused);
        d.edit(IDC_BODY_EDIT).Type("line 1\r\nline 2");
        return winsys::IDOK;
    });
    EXPECT_STREQ(record.body, "line 1\r\nline 2");
}

TEST_F(UiTest, CancelLeavesTheBuffersAsTheyWere) {
    WordRecord record;
    std::memset(&record, 'k', sizeof record);
    // The fields become strings of 10 and 20 characters with filler behind them, so storing or
    // clearing on Cancel would show in the memcmp.
    record.title[10] = record.body[20] = '\0';
    const WordRecord before = record;
    CEditWordDlg dlg(nullptr, record.title, record.body);
    EXPECT_EQ(RunDialog(sys, dlg, [](scripted::Window& d) {
                  d.edit(IDC_TITLE_EDIT).text = "x";
                  d.edit(IDC_BODY_EDIT).text = "y";
                  return winsys::IDCANCEL;
              }),
              winsys::IDCANCEL);
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0);
}
