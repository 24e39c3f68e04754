// The copy button of the main dialog on real widgets: the desktop
// clipboard gets the selected word's body, and the confirmation is shown.
#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>

#include "tests/gui/gui_support.h"
#include "ui/pelumo_dlg.h"
#include "ui/resource.h"

namespace {

using namespace gui::names;

// The three steps follow the path of one copy: select and click, confirm the box, then leave the
// dialog, which comes back on top under the same caption.
TEST(CopyBodyGui, TheClipboardHoldsTheSelectedBodyAndTheCopyIsConfirmed) {
    testing_support::TempDir dir;
    // The second word mixes kanji, full-width digits and half-width kana, so a conversion from the
    // stored bytes that folded the widths would show in the comparison.
    gui::MakeStore({{1, sjis("挨拶文")}},
                   {{1, sjis("挨拶"), sjis("いつもお世話になっております。")},
                    {1, sjis("住所"), sjis("東京都千代田区１－２－３ ｶﾌﾞｼｷｶﾞｲｼｬ")}});
    // A known earlier text makes sure that a copy which does nothing fails the test.
    QGuiApplication::clipboard()->setText(U("前の内容"));

    CPelumoDlg dlg(nullptr);
    bool confirmed = false;
    QString clipboard_after;
    const int result = gui::Drive(
        [&] { return dlg.DoModal(); },
        {
            Step{U("PELUMO"),
                 [](QWidget* w) {
                     DialogWindow* dialog = AsDialog(w);
                     ASSERT_NE(dialog, nullptr);
                     auto* list = ControlAs<OwnerDrawList>(dialog, IDC_WORD_LIST);
                     auto* copy = ControlAs<QPushButton>(dialog, IDC_COPY_BODY);
                     ASSERT_TRUE(list && copy);
                     Key(dialog, Qt::Key_Down);
                     ASSERT_EQ(list->GetCurSel(), 1);
                     // The click brings up a modal box and would not return until it closes.
                     // Queued, it runs after this step has returned, so Drive can go on to the
                     // box.
                     Later([copy] { copy->click(); });
                 }},
            Step{U("確認"),
                 [&](QWidget* box) {
                     EXPECT_EQ(gui::MessageText(box), U("クリップボードにコピーしました。"));
                     // The text is there while the confirmation is up.
                     EXPECT_EQ(QGuiApplication::clipboard()->text(), U("東京都千代田区１－２－３ ｶﾌﾞｼｷｶﾞｲｼｬ"));
                     confirmed = true;
                     Later([box] { Key(box, Qt::Key_Return); });
                 }},
            Step{U("PELUMO"),
                 [&](QWidget* w) {
                     // Read again after the box has closed, to show that the text outlasts the
                     // confirmation.
                     clipboard_after = QGuiApplication::clipboard()->text();
                     Later([w] { Key(w, Qt::Key_Escape); });
                 }},
        });
    EXPECT_EQ(result, winsys::IDCANCEL);
    EXPECT_TRUE(confirmed);
    // Only the body: nothing of the title.
    EXPECT_EQ(clipboard_after, U("東京都千代田区１－２－３ ｶﾌﾞｼｷｶﾞｲｼｬ"));
}

}  // namespace
