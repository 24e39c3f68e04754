// The entry dialogs on real widgets: the edit variants open with the
// caller's texts and the focus in the first field; Cancel in any of its
// forms leaves the caller's buffers as they were; OK takes what was typed.
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <array>
#include <cstring>

#include "catalogue/catalogue.h"
#include "tests/gui/gui_support.h"
#include "ui/entry_dialogs.h"
#include "ui/resource.h"

namespace {

using namespace gui::names;

// The ways to leave a dialog without OK.
enum class CancelBy { Button, Escape, CloseBox };

// GoogleTest finds this through the type of its argument. The text also ends the name of each
// parameterised test, by way of PrintToString in the instantiation below, so it may hold only
// letters, digits and underscores.
void PrintTo(CancelBy how, std::ostream* os) {
    switch (how) {
        case CancelBy::Button: *os << "CancelButton"; break;
        case CancelBy::Escape: *os << "Escape"; break;
        case CancelBy::CloseBox: *os << "CloseBox"; break;
    }
}

// Queues the chosen way out and returns with the dialog still open, so the calling step can finish
// before the window goes. A failed ASSERT_NE leaves only this function, and nothing is queued
// then; Drive sees the fatal failure after the step and closes the window.
void Cancel(DialogWindow* dialog, CancelBy how) {
    switch (how) {
        case CancelBy::Button: {
            auto* button = ControlAs<QPushButton>(dialog, winsys::IDCANCEL);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->text(), U("ｷｬﾝｾﾙ"));
            Later([button] { button->click(); });
            break;
        }
        case CancelBy::Escape: Later([dialog] { Key(dialog, Qt::Key_Escape); }); break;
        case CancelBy::CloseBox: Later([dialog] { dialog->close(); }); break;
    }
}

// Runs `dlg` modally with `act` on its window, which must end it.
int RunDialog(winsys::Dialog& dlg, const char* caption, std::function<void(DialogWindow*)> act) {
    // A single step is enough, as each of these dialogs opens no further window. The lambdas may
    // capture by reference because Drive returns only after DoModal has.
    return gui::Drive([&] { return dlg.DoModal(); },
                      {Step{U(caption), [&](QWidget* w) {
                                DialogWindow* dialog = AsDialog(w);
                                ASSERT_NE(dialog, nullptr) << "the active modal window is not a program dialog";
                                act(dialog);
                            }}});
}

// Each test of this fixture runs once for each way of cancelling.
class EntryDialogCancel : public ::testing::TestWithParam<CancelBy> {};

TEST_P(EntryDialogCancel, EditWordOpensWithTheTextsAndCancelKeepsTheBuffers) {
    char title[kNameSize] = {};
    char body[kBodySize] = {};
    set_field(title, kNameSize, sjis("挨拶"));
    // A body of two lines, as pasting gives one.
    set_field(body, kBodySize, sjis("一行目\r\n二行目ｶﾅ"));
    // The whole fields are kept, not just their texts, so the comparison at the end also notices a
    // write behind the terminator.
    std::array<char, kNameSize> title_before;
    std::array<char, kBodySize> body_before;
    std::memcpy(title_before.data(), title, kNameSize);
    std::memcpy(body_before.data(), body, kBodySize);

    CEditWordDlg dlg(nullptr, title, body);
    const int result = RunDialog(dlg, "単語編集", [](DialogWindow* dialog) {
        auto* title_edit = ControlAs<QLineEdit>(dialog, IDC_TITLE_EDIT);
        auto* body_edit = ControlAs<QPlainTextEdit>(dialog, IDC_BODY_EDIT);
        ASSERT_TRUE(title_edit && body_edit);
        EXPECT_EQ(title_edit->text(), U("挨拶"));
        // The stored line break is CR LF, while the edit control reports a single LF for it.
        EXPECT_EQ(body_edit->toPlainText(), U("一行目\n二行目ｶﾅ"));
        EXPECT_EQ(QApplication::focusWidget(), title_edit);

        // Add to both fields, then leave without OK.
        Key(dialog, Qt::Key_End);
        // Typing goes to the window and from there to whichever control has the focus. The Tab
        // below is thus what moves the input from the title to the body.
        gui::Type(dialog, U("と結び"));
        Key(dialog, Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), body_edit);
        // Control is needed because the body has two lines: End alone would stop at the end of the
        // first one.
        Key(dialog, Qt::Key_End, Qt::ControlModifier);
        gui::Type(dialog, U("追記"));
        // Proves that the typed text reached both controls. Without this, unchanged buffers could
        // simply mean that nothing had been edited.
        EXPECT_EQ(title_edit->text(), U("挨拶と結び"));
        EXPECT_EQ(body_edit->toPlainText(), U("一行目\n二行目ｶﾅ追記"));
        Cancel(dialog, GetParam());
    });
    EXPECT_EQ(result, winsys::IDCANCEL);
    EXPECT_EQ(std::memcmp(title, title_before.data(), kNameSize), 0);
    EXPECT_EQ(std::memcmp(body, body_before.data(), kBodySize), 0);
}

TEST_P(EntryDialogCancel, EditCategoryOpensWithTheNameAndCancelKeepsTheBuffer) {
    char name[kNameSize] = {};
    set_field(name, kNameSize, sjis("仕事用の定型文"));
    std::array<char, kNameSize> before;
    std::memcpy(before.data(), name, kNameSize);

    CEditCategoryDlg dlg(nullptr, name);
    const int result = RunDialog(dlg, "分類編集", [](DialogWindow* dialog) {
        auto* edit = ControlAs<QLineEdit>(dialog, IDC_NAME_EDIT);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), U("仕事用の定型文"));
        EXPECT_EQ(QApplication::focusWidget(), edit);
        // With everything selected, the typed text replaces the old name instead of adding to it,
        // so the control and the buffer differ completely when the dialog is cancelled.
        edit->selectAll();
        gui::Type(dialog, U("私用"));
        EXPECT_EQ(edit->text(), U("私用"));
        Cancel(dialog, GetParam());
    });
    EXPECT_EQ(result, winsys::IDCANCEL);
    EXPECT_EQ(std::memcmp(name, before.data(), kNameSize), 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, EntryDialogCancel,
                         ::testing::Values(CancelBy::Button, CancelBy::Escape, CancelBy::CloseBox),
                         [](const ::testing::TestParamInfo<CancelBy>& info) { return ::testing::PrintToString(info.param); });

// The counterpart of the cancel tests: the same kind of typing, but left through OK, has to arrive
// in the caller's buffers, converted back to the stored encoding.
TEST(EntryDialogOk, EnterInTheBodyPressesOkAndTheBuffersTakeTheTypedText) {
    char title[kNameSize] = {};
    char body[kBodySize] = {};
    set_field(title, kNameSize, sjis("挨拶"));
    set_field(body, kBodySize, sjis("本文"));

    CEditWordDlg dlg(nullptr, title, body);
    const int result = RunDialog(dlg, "単語編集", [](DialogWindow* dialog) {
        Key(dialog, Qt::Key_End);
        gui::Type(dialog, U("と結び"));
        Key(dialog, Qt::Key_Tab);
        Key(dialog, Qt::Key_End, Qt::ControlModifier);
        gui::Type(dialog, U("の続き"));
        // Enter in the body is not a line break: it presses the default OK.
        Later([dialog] { Key(dialog, Qt::Key_Return); });
    });
    EXPECT_EQ(result, winsys::IDOK);
    EXPECT_EQ(field_text(title, kNameSize), sjis("挨拶と結び"));
    EXPECT_EQ(field_text(body, kBodySize), sjis("本文の続き"));
}

TEST(EntryDialogOk, AddCategoryOpensEmptyAndTakesTheName) {
    char name[kNameSize];
    // The fill leaves no terminator anywhere in the buffer. The dialog must therefore open empty
    // without reading it as text.
    std::memset(name, 'x', sizeof name);  // what an earlier use left

    CAddCategoryDlg dlg(nullptr, name);
    const int result = RunDialog(dlg, "分類追加", [](DialogWindow* dialog) {
        auto* edit = ControlAs<QLineEdit>(dialog, IDC_NAME_EDIT);
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->text(), QString());
        EXPECT_EQ(QApplication::focusWidget(), edit);
        gui::Type(dialog, U("新しい分類"));
        Later([dialog] { Key(dialog, Qt::Key_Return); });
    });
    EXPECT_EQ(result, winsys::IDOK);
    // The name is 5 characters of two bytes each, so 10 bytes. If they were stored without a
    // terminator, the x fill would follow them here and the comparison would fail.
    EXPECT_EQ(field_text(name, kNameSize), sjis("新しい分類"));
}

}  // namespace
