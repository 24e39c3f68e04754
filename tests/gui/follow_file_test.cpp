// The window follows the file on real widgets: another process changes
// "pelumo.vek" while the window shows the category concerned, and the list
// shows the change with the same word still selected. The watch reports
// from the file system's own events, so the change shows as soon as the
// event loop runs; the time each took is printed, and the wait is a guard
// against a watch that never reports, not a speed goal.
#include <QComboBox>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

#include <cstdio>

#include "catalogue/catalogue.h"
#include "tests/gui/gui_support.h"
#include "ui/pelumo_dlg.h"
#include "ui/resource.h"

namespace {

using namespace gui::names;

constexpr int kGuardMs = 10000;
constexpr int kWords = 40;

// Runs the edit_collection tool in `folder`: another program's change.
void Other(const QString& folder, const QStringList& args) {
    QProcess tool;
    tool.start(QStringLiteral(EDIT_COLLECTION), QStringList{folder} + args);
    ASSERT_TRUE(tool.waitForFinished(10000));
    ASSERT_EQ(tool.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
}

class FollowFileGui : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<gui::StoredWord> words;
        for (int i = 0; i < kWords; ++i) words.push_back({1, "word" + std::to_string(i), "body"});
        words.push_back({2, sjis("自宅"), sjis("東京都")});
        gui::MakeStore({{1, sjis("挨拶")}, {2, sjis("住所")}}, words);
    }
    testing_support::TempDir dir;
};

TEST_F(FollowFileGui, AnotherProgramsChangesShowWithTheSelectionKept) {
    CPelumoDlg dlg(nullptr);
    const QString folder = QString::fromStdString(dir.path());
    gui::Drive([&] { return dlg.DoModal(); },
               {Step{U("PELUMO"), [&](QWidget* w) {
                         DialogWindow* dialog = AsDialog(w);
                         ASSERT_NE(dialog, nullptr);
                         auto* combo = ControlAs<QComboBox>(dialog, IDC_CATEGORY_COMBO);
                         auto* list = ControlAs<OwnerDrawList>(dialog, IDC_WORD_LIST);
                         ASSERT_TRUE(combo && list);
                         gui::Settle(list);
                         list->SetCurSel(25);
                         gui::Settle(list);

                         struct Case {
                             const char* name;
                             QStringList args;
                             int count, selected;  // afterwards
                         };
                         const Case cases[] = {
                             {"a word appended", {"add-word", "0", "late", "arrived"}, kWords + 1, 25},
                             // The word before the selected one goes: the
                             // selection moves up with its word.
                             {"an earlier word deleted", {"delete-word", "0", "3"}, kWords, 24},
                             {"a word added to the other category", {"add-word", "1", "x", "y"}, kWords, 24},
                         };
                         for (const Case& c : cases) {
                             SCOPED_TRACE(c.name);
                             Other(folder, c.args);
                             QElapsedTimer clock;
                             clock.start();
                             EXPECT_TRUE(QTest::qWaitFor([&] { return list->GetCount() == c.count; }, kGuardMs))
                                 << "the list has " << list->GetCount() << " items after " << clock.elapsed() << " ms";
                             std::printf("  %s: shown after %lld ms\n", c.name, static_cast<long long>(clock.elapsed()));
                             // Whatever else the change brings has come too.
                             QTest::qWait(100);
                             gui::Settle(list);
                             EXPECT_EQ(list->GetCurSel(), c.selected);
                             EXPECT_EQ(combo->currentIndex(), 0);
                             EXPECT_EQ(QApplication::activeModalWidget(), dialog) << "a box came up";
                         }
                         Later([dialog] { Key(dialog, Qt::Key_Escape); });
                     }}});
}

}  // namespace
