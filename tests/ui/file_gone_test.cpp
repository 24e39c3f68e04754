// The data file goes from under the open window: moved away, deleted, or
// replaced by something that is not a PELUMO file. Every command that needs
// the file says so in its own box, with the file's full path and the cause,
// before it asks for anything (no entry dialog opens, so nothing is typed in
// vain), and nothing is created in the file's place.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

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

TEST_F(UiTest, ACommandOnAFileThatWentSaysSoBeforeAskingAnything) {
    const Gone gones[] = {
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
    const Command commands[] = {
        {"add a word", IDC_WORD_ADD, &kWordAddTexts},
        {"edit the word", IDC_WORD_EDIT, &kWordEditTexts},
        {"delete the word", IDC_WORD_DELETE, &kWordDeleteTexts},
        {"copy the word", IDC_COPY_BODY, &kCopyTexts},
        {"add a category", IDC_CATEGORY_ADD, &kCategoryAddTexts},
        {"rename the category", IDC_CATEGORY_EDIT, &kCategoryEditTexts},
        {"delete the category", IDC_CATEGORY_DELETE, &kCategoryDeleteTexts},
    };
    for (const Gone& gone : gones) {
        for (const Command& command : commands) {
            SCOPED_TRACE(std::string(command.name) + ", the file " + gone.name);
            std::filesystem::remove_all(kDataFileName);
            std::filesystem::remove("elsewhere.vek");
            MakeStore({{1, sjis("挨拶")}}, {{1, {sjis("朝"), sjis("おはよう")}}});
            scripted::System sys;
            CPelumoDlg dlg(nullptr);
            scripted::Window& w = sys.Open(dlg);
            w.list(IDC_WORD_LIST).SetCurSel(0);
            gone.make();

            sys.ExpectBox(command.texts->caption, command.texts->cannot_open, Buttons::Ok);
            w.Click(command.button);
            sys.Verify();
            ASSERT_EQ(sys.shown.size(), 1u);
            const std::string& detail = sys.shown[0].detail;
            EXPECT_NE(detail.find(full_path(kDataFileName)), std::string::npos) << detail;
            EXPECT_NE(detail.find(gone.cause), std::string::npos);
            EXPECT_FALSE(sys.clipboard);
            if (gone.name_left_empty) {
                EXPECT_FALSE(std::filesystem::exists(kDataFileName)) << "a file was made in the place of the one shown";
            }
        }
    }
}

}  // namespace
