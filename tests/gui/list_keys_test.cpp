// The word list and the buttons on real widgets: the keys and the double
// click that copy, delete, edit and add; buttons that are disabled when
// they have nothing to act on, as a screen reader is told too; the empty
// list's hint; the tip with a word's whole text; the body field's tip.
#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

#include "tests/gui/gui_support.h"
#include "ui/pelumo_dlg.h"
#include "ui/resource.h"

namespace {

using namespace gui::names;

// The order here is part of the tests: Pressable() returns ids in it, and the expected vectors are
// compared element by element. The category's add button is left out, because it stays enabled
// even with no data and is checked on its own.
const int kCommandButtons[] = {IDC_CATEGORY_EDIT, IDC_CATEGORY_DELETE, IDC_WORD_ADD,
                               IDC_WORD_EDIT,     IDC_WORD_DELETE,     IDC_COPY_BODY};

// The buttons a person can press, in the order of kCommandButtons; each
// also says so (or not) to a screen reader.
std::vector<int> Pressable(DialogWindow* dialog) {
    std::vector<int> out;
    for (int id : kCommandButtons) {
        auto* button = ControlAs<QPushButton>(dialog, id);
        // ControlAs() has already failed the test for a missing button, so skipping it only lets
        // the remaining ones still be checked.
        if (button == nullptr) continue;
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(button);
        EXPECT_NE(accessible, nullptr);
        if (accessible != nullptr) {
            EXPECT_EQ(accessible->state().disabled, !button->isEnabled()) << id;
        }
        if (button->isEnabled()) out.push_back(id);
    }
    return out;
}

// Runs the main dialog through `steps`, the first of which gets it once its
// list has drawn.
int RunMain(std::vector<Step> steps) {
    // A new dialog for each call, so the test loops below start every pass from a freshly opened
    // window. It must outlive Drive(), whose `run` holds it by reference.
    CPelumoDlg dlg(nullptr);
    return gui::Drive([&] { return dlg.DoModal(); }, std::move(steps));
}

// Category 1 holds two words the tests address by index: word 0 has a body of two lines, word 1 a
// title that looks like markup. Category 2 has no words, for the states of an empty list. `dir` is
// a member, so it is constructed before SetUp() builds the store.
class ListKeysGui : public ::testing::Test {
protected:
    void SetUp() override {
        gui::MakeStore({{1, sjis("挨拶")}, {2, sjis("空")}},
                       {{1, sjis("件名"), sjis("一行目\r\n二行目")}, {1, sjis("<b>太字</b>"), sjis("本文")}});
    }
    testing_support::TempDir dir;
};

// Each way runs the whole dialog once in three steps: the main window, the confirmation, then the
// main window again when the confirmation has closed. The last step has the same caption as the
// first, and only the order of the steps tells them apart.
TEST_F(ListKeysGui, CtrlCCtrlInsertAndADoubleClickCopyWithTheConfirmation) {
    struct Way {
        const char* name;
        int word;
        std::function<void(DialogWindow*, OwnerDrawList*)> press;
    };
    const Way ways[] = {
        {"Ctrl+C", 0, [](DialogWindow* d, OwnerDrawList*) { Key(d, Qt::Key_C, Qt::ControlModifier); }},
        {"Ctrl+Insert", 1,
         [](DialogWindow* d, OwnerDrawList*) { Key(d, Qt::Key_Insert, Qt::ControlModifier); }},
        {"double click", 1,
         [](DialogWindow*, OwnerDrawList* list) {
             // The middle of the row's height, in the viewport's coordinates. Row 1 is also the
             // word selected beforehand.
             const winsys::Rect r = list->ItemRect(1);
             QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, (r.top + r.bottom) / 2));
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Ways two and three both copy word 1, so without this reset the double click could pass
        // on the text that Ctrl+Insert left behind.
        QGuiApplication::clipboard()->setText(U("前の内容"));
        bool confirmed = false;
        const int result = RunMain({
            Step{U("PELUMO"),
                 [&](QWidget* w) {
                     DialogWindow* dialog = AsDialog(w);
                     auto* list = ControlAs<OwnerDrawList>(dialog, IDC_WORD_LIST);
                     ASSERT_NE(list, nullptr);
                     gui::Settle(list);
                     // The key goes to whatever has the focus, and the dialog opens with it on
                     // another control.
                     list->setFocus();
                     list->SetCurSel(way.word);
                     // The press opens the confirmation, a modal window, so it must not run inside
                     // the step. Holding `way` by reference is fine here: it is an element of
                     // `ways`, which outlives the run.
                     Later([&way, dialog, list] { way.press(dialog, list); });
                 }},
            Step{U("確認"),
                 [&](QWidget* box) {
                     EXPECT_EQ(gui::MessageText(box), U("クリップボードにコピーしました。"));
                     confirmed = true;
                     Later([box] { Key(box, Qt::Key_Return); });
                 }},
            Step{U("PELUMO"), [](QWidget* w) { Later([w] { Key(w, Qt::Key_Escape); }); }},
        });
        EXPECT_EQ(result, winsys::IDCANCEL);
        EXPECT_TRUE(confirmed);
        // Word 0 is stored with "\r\n" between its lines and is expected back with a single "\n".
        EXPECT_EQ(QGuiApplication::clipboard()->text(), way.word == 0 ? U("一行目\n二行目") : U("本文"));
    }
}

// The window that opens is recognised by its caption: if the key opens nothing, or something else,
// the second step does not come and Drive() fails the test.
TEST_F(ListKeysGui, DeleteF2AndInsertOpenWhatTheirButtonsOpen) {
    struct Way {
        Qt::Key key;
        const char* window;  // caption of what opens
    };
    for (const Way& way : {Way{Qt::Key_Delete, "確認"}, Way{Qt::Key_F2, "単語編集"}, Way{Qt::Key_Insert, "単語追加"}}) {
        SCOPED_TRACE(way.window);
        bool opened = false;
        RunMain({
            Step{U("PELUMO"),
                 [&](QWidget* w) {
                     auto* list = ControlAs<OwnerDrawList>(AsDialog(w), IDC_WORD_LIST);
                     ASSERT_NE(list, nullptr);
                     list->setFocus();
                     Later([w, &way] { Key(w, way.key); });
                 }},
            Step{U(way.window),
                 [&](QWidget* opened_window) {
                     opened = true;
                     // Only the delete key leads to a message box with a text to check; the other
                     // two open dialogs that their captions identify.
                     if (way.key == Qt::Key_Delete) {
                         EXPECT_EQ(gui::MessageText(opened_window), U("選択された単語を削除します。"));
                     }
                     // Escape closes whichever window opened, which makes the main one active
                     // again for the last step.
                     Later([opened_window] { Key(opened_window, Qt::Key_Escape); });
                 }},
            Step{U("PELUMO"), [](QWidget* w) { Later([w] { Key(w, Qt::Key_Escape); }); }},
        });
        EXPECT_TRUE(opened);
    }
}

TEST(ListStatesGui, ButtonsWithNothingToActOnAreDisabledAndTheEmptyListSaysWhatToAddFirst) {
    testing_support::TempDir dir;  // the first start: no file yet
    RunMain({Step{U("PELUMO"), [](QWidget* w) {
        DialogWindow* dialog = AsDialog(w);
        auto* list = ControlAs<OwnerDrawList>(dialog, IDC_WORD_LIST);
        ASSERT_NE(list, nullptr);
        gui::Settle(list);
        EXPECT_EQ(Pressable(dialog), std::vector<int>{});
        EXPECT_TRUE(ControlAs<QPushButton>(dialog, IDC_CATEGORY_ADD)->isEnabled());
        const QString hint = U("まず分類の「追加」で分類を作ってください");
        EXPECT_EQ(list->EmptyText(), hint);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(list)->text(QAccessible::Description), hint);
        // The hint is drawn on the first row, and only there.
        const QImage& image = list->Image();
        // The alpha bits are set here and on every pixel below, so that only the colours are
        // compared.
        const QRgb base = list->palette().color(QPalette::Base).rgb() | 0xFF000000u;
        // Counts the pixels that differ from the background over the full width of the rows from
        // `top` up to but not including `bottom`, stopping at the image's edge.
        auto ink = [&](int top, int bottom) {
            int n = 0;
            for (int y = top; y < bottom && y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) n += (image.pixel(x, y) | 0xFF000000u) != base;
            return n;
        };
        // The list has no items, so this is the place where its first row would be.
        const winsys::Rect row = list->ItemRect(0);
        EXPECT_GT(ink(row.top, row.bottom), 20);
        EXPECT_EQ(ink(row.bottom, image.height()), 0);
        Later([w] { Key(w, Qt::Key_Escape); });
    }}});
}

TEST_F(ListKeysGui, StatesFollowTheCategoryAndTheListDescribesItself) {
    RunMain({Step{U("PELUMO"), [](QWidget* w) {
        DialogWindow* dialog = AsDialog(w);
        auto* list = ControlAs<OwnerDrawList>(dialog, IDC_WORD_LIST);
        ASSERT_NE(list, nullptr);
        const std::vector<int> all(std::begin(kCommandButtons), std::end(kCommandButtons));
        EXPECT_EQ(Pressable(dialog), all);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(list)->text(QAccessible::Description), QString());
        // The empty category: nothing to edit, delete or copy.
        Key(dialog, Qt::Key_Tab);  // the combo box
        // Both keys are sent directly and not through Later(), since neither opens or ends a modal
        // window. End picks the last category, the one without words.
        Key(dialog, Qt::Key_End);
        gui::Settle(list);
        // Editing or deleting the category and adding a word need only a category; the three
        // missing buttons need a word.
        EXPECT_EQ(Pressable(dialog), (std::vector<int>{IDC_CATEGORY_EDIT, IDC_CATEGORY_DELETE, IDC_WORD_ADD}));
        EXPECT_EQ(list->EmptyText(), U("単語の「追加」で単語を登録してください"));
        EXPECT_EQ(QAccessible::queryAccessibleInterface(list)->text(QAccessible::Description), list->EmptyText());
        Later([w] { Key(w, Qt::Key_Escape); });
    }}});
}

TEST_F(ListKeysGui, ARowsTipShowsItsWholeTitleAndBodyAsPlainText) {
    RunMain({Step{U("PELUMO"), [](QWidget* w) {
        auto* list = ControlAs<OwnerDrawList>(AsDialog(w), IDC_WORD_LIST);
        ASSERT_NE(list, nullptr);
        gui::Settle(list);
        // Asks for the tip at height `y` of the list, as hovering there would, and returns its
        // text, or an empty string when none comes up.
        auto tip_at = [list](int y) {
            // A tip goes away after a moment, not at once.
            QToolTip::hideText();
            // Waits at most 100 times 20 ms, two seconds. A tip still showing from the previous
            // call would otherwise be taken for the answer to this one.
            for (int i = 0; i < 100 && QToolTip::isVisible(); ++i) QTest::qWait(20);
            const QPoint at(20, y);
            QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
            QCoreApplication::sendEvent(list->viewport(), &help);
            if (!QToolTip::isVisible()) return QString();
            // What the tip shows, as text.
            QTextDocument shown;
            // Reading the tip as HTML is what exposes a title that was not escaped: "<b>太字</b>"
            // would come out as "太字", while the escaped form comes out with its tags.
            shown.setHtml(QToolTip::text());
            return shown.toPlainText();
        };
        const winsys::Rect first = list->ItemRect(0), second = list->ItemRect(1);
        EXPECT_EQ(tip_at((first.top + first.bottom) / 2), U("件名\n一行目\n二行目"));
        // A title that looks like markup shows as typed.
        EXPECT_EQ(tip_at((second.top + second.bottom) / 2), U("<b>太字</b>\n本文"));
        // Below the last row there is no tip.
        EXPECT_EQ(tip_at(second.bottom + 3), QString());
        Later([w] { Key(w, Qt::Key_Escape); });
    }}});
}

TEST_F(ListKeysGui, ABodyOfTwoLinesStaysOnItsRowsOneLine) {
    RunMain({Step{U("PELUMO"), [](QWidget* w) {
        auto* list = ControlAs<OwnerDrawList>(AsDialog(w), IDC_WORD_LIST);
        ASSERT_NE(list, nullptr);
        // A selected row has a background other than the base colour, so all of it would count as
        // ink below.
        list->SetCurSel(1);  // the first row drawn plain
        gui::Settle(list);
        const QImage& image = list->Image();
        const QRgb base = list->palette().color(QPalette::Base).rgb() | 0xFF000000u;
        const winsys::Rect r = list->ItemRect(0);
        // The room an item leaves below its line of text, as much as above.
        const int room = (list->ItemHeight() - QFontMetrics(list->ItemFont()).height()) / 2;
        // With no room below the text there would be no pixel rows to look at, and the check that
        // they are blank would pass without proving anything.
        ASSERT_GT(room, 0);
        int text = 0, below = 0;
        for (int y = r.top; y < r.bottom; ++y) {
            for (int x = r.left; x < r.right && x < image.width(); ++x) {
                if ((image.pixel(x, y) | 0xFF000000u) == base) continue;
                // The condition picks the counter to raise. With an item 20 high and a font 14
                // high, `room` is 3: in a row from 0 to 20, ink at 17 to 19 counts as `below` and
                // the rest as `text`.
                ++(y >= r.bottom - room ? below : text);
            }
        }
        // Shows that the first line was drawn at all; a blank row would also have nothing below.
        EXPECT_GT(text, 20);
        EXPECT_EQ(below, 0) << "the second line shows below the first";
        Later([w] { Key(w, Qt::Key_Escape); });
    }}});
}

TEST_F(ListKeysGui, TheBodyFieldsTipSaysHowToStartANewLine) {
    RunMain({
        Step{U("PELUMO"),
             [](QWidget* w) {
                 // Insert must reach the list, so the list takes the focus before the key is sent.
                 ControlAs<OwnerDrawList>(AsDialog(w), IDC_WORD_LIST)->setFocus();
                 Later([w] { Key(w, Qt::Key_Insert); });
             }},
        Step{U("単語追加"),
             [](QWidget* w) {
                 auto* body = ControlAs<QPlainTextEdit>(AsDialog(w), IDC_BODY_EDIT);
                 ASSERT_NE(body, nullptr);
                 const QString tip = U("Ctrl+Enter で改行します（Enter は OK です）");
                 EXPECT_EQ(body->toolTip(), tip);
                 // A notice takes the tip's place until the field's next edit.
                 body->setFocus();
                 // The half-width sign is the edit that brings up the notice; the plain letter
                 // typed next is the edit that ends it and restores the usual tip.
                 gui::Type(w, U("¥"));
                 EXPECT_EQ(body->toolTip(), U("「¥」は全角の「￥」にしました"));
                 gui::Type(w, U("a"));
                 EXPECT_EQ(body->toolTip(), tip);
                 Later([w] { Key(w, Qt::Key_Escape); });
             }},
        Step{U("PELUMO"), [](QWidget* w) { Later([w] { Key(w, Qt::Key_Escape); }); }},
    });
}

}  // namespace
