// The data file goes from under the open window: moved away, deleted, or
// replaced by something that is not a PELUMO file. Every command that needs
// the file says so in its own box, with the file's full path and the cause,
// before it asks for anything (no entry dialog opens, so nothing is typed in
// vain), or, when the file goes while its entry dialog is open, after it
// with the dialog opened again on what was typed; nothing is created in the
// file's place.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "tests/ui/ui_fixture.h"
#include "ui/command_texts.h"
#include "ui/open_failure.h"

using winsys::Buttons;

namespace {

struct Gone {
    const char* name;
    std::function<void()> make;
    const char* cause;
    bool name_left_empty;  // nothing is at the name afterwards
};

struct Command {
    const char* name;
    int button;
    const CommandTexts* texts;
};

// The ways the file goes, shared by the tests below.
std::vector<Gone> Gones() {
    return {
        {"moved", [] { ASSERT_EQ(std::rename(kDataFileName, "elsewhere.vek"), 0); }, texts::kCauseMissing, true},
        {"deleted", [] { ASSERT_EQ(::unlink(kDataFileName), 0); }, texts::kCauseMissing, true},
        {"replaced by a text file", [] { testing_support::write_file(kDataFileName, {'h', 'i', '\n'}); },
         texts::kCauseNotStore, false},
        {"replaced by a folder",
         [] {
             ASSERT_EQ(::unlink(kDataFileName), 0);
             ASSERT_EQ(::mkdir(kDataFileName, 0700), 0);
         },
         texts::kCauseNotRegular, false},
    };
}

class FileGone : public UiTest {
protected:
    // A fresh file of one category with one word, and a window of its own
    // on it with the word selected (each case of the tables below starts
    // anew).
    scripted::Window& OpenOnAFreshFile(scripted::System& system, CPelumoDlg& dlg) {
        std::filesystem::remove_all(kDataFileName);
        std::filesystem::remove("elsewhere.vek");
        MakeStore({{1, sjis("挨拶")}}, {{1, {sjis("朝"), sjis("おはよう")}}});
        scripted::Window& w = system.Open(dlg);
        w.list(IDC_WORD_LIST).SetCurSel(0);
        return w;
    }
};

// A failure's detail names the file by its full path and the cause of
// `gone`, and nothing was made in the file's place.
void ExpectTheFileAndCauseNamed(const std::string& detail, const Gone& gone) {
    EXPECT_NE(detail.find(full_path(kDataFileName)), std::string::npos) << detail;
    EXPECT_NE(detail.find(gone.cause), std::string::npos);
    if (gone.name_left_empty) {
        EXPECT_FALSE(std::filesystem::exists(kDataFileName)) << "a file was made in the place of the one shown";
    }
}

TEST_F(FileGone, ACommandOnAFileThatWentSaysSoBeforeAskingAnything) {
    const Command commands[] = {
        {"add a word", IDC_WORD_ADD, &kWordAddTexts},
        {"edit the word", IDC_WORD_EDIT, &kWordEditTexts},
        {"delete the word", IDC_WORD_DELETE, &kWordDeleteTexts},
        {"copy the word", IDC_COPY_BODY, &kCopyTexts},
        {"add a category", IDC_CATEGORY_ADD, &kCategoryAddTexts},
        {"rename the category", IDC_CATEGORY_EDIT, &kCategoryEditTexts},
        {"delete the category", IDC_CATEGORY_DELETE, &kCategoryDeleteTexts},
    };
    for (const Gone& gone : Gones()) {
        for (const Command& command : commands) {
            SCOPED_TRACE(std::string(command.name) + ", the file " + gone.name);
            scripted::System sys;
            CPelumoDlg dlg(nullptr);
            scripted::Window& w = OpenOnAFreshFile(sys, dlg);
            gone.make();

            sys.ExpectBox(command.texts->caption, command.texts->cannot_open, Buttons::Ok);
            w.Click(command.button);
            sys.Verify();
            ASSERT_EQ(sys.shown.size(), 1u);
            ExpectTheFileAndCauseNamed(sys.shown[0].detail, gone);
            EXPECT_FALSE(sys.clipboard);
        }
    }
}

// The file goes after the command's first look, while its entry dialog is
// open: the change is refused with the cause and the full path, nothing is
// made in the file's place, and the dialog opens again holding exactly what
// was typed, to be tried again or cancelled.
TEST_F(FileGone, AFileThatGoesWhileTheEntryDialogIsOpenKeepsWhatWasTyped) {
    struct Entry {
        const char* name;
        int button;
        int dialog;
        const CommandTexts* texts;
        std::vector<std::pair<int, std::string>> typing;
    };
    const Entry entries[] = {
        {"add a category", IDC_CATEGORY_ADD, IDD_ADD_CATEGORY, &kCategoryAddTexts, {{IDC_NAME_EDIT, sjis("新しい分類")}}},
        {"rename the category", IDC_CATEGORY_EDIT, IDD_EDIT_CATEGORY, &kCategoryEditTexts, {{IDC_NAME_EDIT, "2"}}},
        {"add a word", IDC_WORD_ADD, IDD_ADD_WORD, &kWordAddTexts,
         {{IDC_TITLE_EDIT, sjis("夜")}, {IDC_BODY_EDIT, sjis("こんばんは\r\nまた明日")}}},
        {"edit the word", IDC_WORD_EDIT, IDD_EDIT_WORD, &kWordEditTexts,
         {{IDC_TITLE_EDIT, "!"}, {IDC_BODY_EDIT, sjis("ございます")}}},
    };
    for (const Gone& gone : Gones()) {
        for (const Entry& entry : entries) {
            SCOPED_TRACE(std::string(entry.name) + ", the file " + gone.name);
            scripted::System sys;
            CPelumoDlg dlg(nullptr);
            scripted::Window& w = OpenOnAFreshFile(sys, dlg);

            const auto typed = std::make_shared<EditTexts>();
            sys.ExpectDialog(entry.dialog, FillAndKeep(entry.typing, typed, gone.make));
            sys.ExpectBox(entry.texts->caption, entry.texts->cannot_open, Buttons::Ok);
            sys.ExpectDialog(entry.dialog, Holds(typed));
            w.Click(entry.button);
            sys.Verify();
            ASSERT_EQ(sys.shown.size(), 3u);
            ExpectTheFileAndCauseNamed(sys.shown[1].detail, gone);
        }
    }
}

// The dialog opened again takes the text to the file once it is back.
TEST_F(UiTest, AnEntryOpenedAgainAddsWhatWasTypedOnceTheFileIsBack) {
    MakeStore({{1, sjis("挨拶")}}, {{1, {sjis("朝"), sjis("おはよう")}}});
    scripted::Window& w = Start();
    const auto typed = std::make_shared<EditTexts>();
    sys.ExpectDialog(IDD_ADD_WORD, FillAndKeep({{IDC_TITLE_EDIT, sjis("夜")}, {IDC_BODY_EDIT, sjis("こんばんは")}},
                                               typed, [] { ASSERT_EQ(std::rename(kDataFileName, "elsewhere.vek"), 0); }));
    sys.ExpectBox(kWordAddTexts.caption, kWordAddTexts.cannot_open, Buttons::Ok);
    sys.ExpectDialog(IDD_ADD_WORD, [typed](scripted::Window& d) {
        EXPECT_EQ(d.edit(IDC_TITLE_EDIT).text, typed->at(IDC_TITLE_EDIT));
        EXPECT_EQ(d.edit(IDC_BODY_EDIT).text, typed->at(IDC_BODY_EDIT));
        EXPECT_EQ(std::rename("elsewhere.vek", kDataFileName), 0);
        return winsys::IDOK;
    });
    w.Click(IDC_WORD_ADD);
    sys.Verify();
    EXPECT_EQ(Words(1), (std::vector<Word>{{sjis("朝"), sjis("おはよう")}, {sjis("夜"), sjis("こんばんは")}}));
    EXPECT_EQ(list(w).GetCount(), 2);
}

}  // namespace
