// Edit fields: limits in Shift_JIS bytes, refused characters, line breaks,
// and input-method compositions.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QDropEvent>
#include <QAbstractScrollArea>
#include <memory>
#include <QPlainTextEdit>

#include "tests/qt/probe.h"
#include "ui/winsys/qt/edits.h"
#include "ui/resource.h"
#include "ui/templates.h"

using probe::ProbeDialog;

using probe::Sjis;
using winsys::qt::DialogWindow;

namespace {

// The ways text reaches a field.
enum class Path { Typed, Pasted, InputMethod, Dropped };

// Brings `text` into the field by one route, so that the same checks can be made for each route.
// It inserts at the cursor and does not clear the field first, which lets a test build up a text
// by repeated calls.
void Enter(QWidget* field, Path path, const QString& text) {
    switch (path) {
        case Path::Typed:
            probe::Type(field, text);
            break;
        case Path::Pasted:
            QGuiApplication::clipboard()->setText(text);
            // The two edit classes share no base class with a paste() method, so both casts are
            // tried and the one that fits is used.
            if (auto* line = dynamic_cast<QLineEdit*>(field)) line->paste();
            if (auto* multi = dynamic_cast<QPlainTextEdit*>(field)) multi->paste();
            break;
        case Path::Dropped: {
            // Dropped where the cursor is (the end of what was entered), as
            // a drag from another program; a scroll area takes drops on its
            // viewport.
            QMimeData mime;
            // The three drag events only point to this object, so it has to outlive them.
            mime.setText(text);
            QWidget* target = field;
            if (auto* area = dynamic_cast<QAbstractScrollArea*>(field)) target = area->viewport();
            // The cursor rectangle is in the field's coordinates, while the events need those of
            // the widget that receives them. For a line edit the two are the same widget and the
            // point stays as it is.
            const QPoint at =
                target->mapFrom(field, field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center());
            // A drop has to follow an enter and a move, as in a real drag: a widget decides in
            // those whether it takes the data.
            QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &enter);
            QDragMoveEvent move(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &move);
            QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(target, &drop);
            break;
        }
        case Path::InputMethod: {
            // First the composition as it looks while being written, then the commit. The second
            // event carries no composition text, so it ends the composition and leaves only the
            // committed string.
            QInputMethodEvent compose(text, {});
            QCoreApplication::sendEvent(field, &compose);
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QCoreApplication::sendEvent(field, &commit);
            break;
        }
    }
}

// `n` is the buffer size including the terminating zero and must be at least 1. The length check
// holds GetWindowText to returning the number of bytes before that zero.
std::string TextOf(winsys::Edit& edit, int n = 512) {
    std::vector<char> buffer(static_cast<size_t>(n));
    const int stored = edit.GetWindowText(buffer.data(), n);
    EXPECT_EQ(static_cast<size_t>(stored), std::strlen(buffer.data()));
    return std::string(buffer.data());
}

const char* PathName(Path path) {
    switch (path) {
        case Path::Typed: return "typed";
        case Path::Pasted: return "pasted";
        case Path::InputMethod: return "input method";
        case Path::Dropped: return "dropped";
    }
    // Reached only with a value outside the enumeration.
    return "";
}

// Runs the word dialog with both edits limited to `limit` bytes.
void WithWordDialog(int limit, const std::function<void(DialogWindow&, QWidget* title, QWidget* body)>& script) {
    // The limits are set during initialisation, before the script enters anything. The widgets
    // handed to the script belong to the running dialog and must not be kept beyond it.
    ProbeDialog dialog(kAddWordTemplate);
    dialog.init = [limit](ProbeDialog& d) {
        d.window()->EditField(IDC_TITLE_EDIT).LimitText(limit);
        d.window()->EditField(IDC_BODY_EDIT).LimitText(limit);
        return true;
    };
    probe::RunModal(dialog, [&](DialogWindow& window) {
        script(window, window.Control(IDC_TITLE_EDIT), window.Control(IDC_BODY_EDIT));
    });
}

TEST(EditLimit, CountsShiftJisBytesOnEveryPathInBothFields) {
    const QString a63(63, QLatin1Char('a'));
    const QString kana31 = QString(31, QChar(0x3042));  // あ
    // `first` fills the field, `refused` must not fit and `after`, if there is one, must still
    // fit. With a limit of 63, 31 kana and one letter make 31 * 2 + 1 = 63 bytes. After 62 letters
    // a kana would make 64 and is refused, but one more letter makes 63.
    struct Case {
        const char* name;
        QString first, refused, after;
        std::string expected;
    } cases[] = {
        {"63 single bytes fit, a 64th does not", a63, QStringLiteral("a"), {}, std::string(63, 'a')},
        {"31 double bytes and 1 single fill the limit", kana31 + "a", QString(QChar(0x3044)), {},
         Sjis(kana31) + "a"},
        {"a double byte does not cross the limit", QString(62, QLatin1Char('b')), QString(QChar(0x3044)),
         QStringLiteral("c"), std::string(62, 'b') + "c"},
    };
    for (Path path : {Path::Typed, Path::Pasted, Path::InputMethod, Path::Dropped}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(PathName(path)) + ": " + c.name);
            WithWordDialog(63, [&](DialogWindow& window, QWidget* title, QWidget* body) {
                // Both fields are filled in the same dialog, so a limit counted jointly for the
                // two would fail at the second one.
                for (auto [field, id] : {std::pair{title, IDC_TITLE_EDIT}, std::pair{body, IDC_BODY_EDIT}}) {
                    field->setFocus();
                    Enter(field, path, c.first);
                    Enter(field, path, c.refused);
                    EXPECT_EQ(winsys::qt::NoticeText(field), QString::fromUtf8("これ以上入力できません")) << "edit " << id;
                    if (!c.after.isEmpty()) Enter(field, path, c.after);
                    EXPECT_EQ(TextOf(window.EditField(id)), c.expected) << "edit " << id;
                }
            });
        }
    }
}

TEST(EditLimit, RefusesCharactersCodePage932CannotHold) {
    for (Path path : {Path::Typed, Path::Pasted, Path::InputMethod, Path::Dropped}) {
        SCOPED_TRACE(PathName(path));
        WithWordDialog(63, [&](DialogWindow& window, QWidget* title, QWidget* body) {
            for (auto [field, id] : {std::pair{title, IDC_TITLE_EDIT}, std::pair{body, IDC_BODY_EDIT}}) {
                field->setFocus();
                Enter(field, path, QString::fromUtf8("x"));
                // This character lies outside the 16-bit range, so a QString holds it as two
                // units. It has to be refused as one character, and the notice must quote it
                // whole.
                Enter(field, path, QString::fromUtf8("😀"));
                EXPECT_EQ(TextOf(window.EditField(id)), "x") << "edit " << id;
                EXPECT_EQ(winsys::qt::NoticeText(field),
                          QString::fromUtf8("保存できない文字だけなので、何も入れませんでした：「😀」"))
                    << "edit " << id;
                // In a longer text only the character itself is left out.
                Enter(field, path, QString::fromUtf8("あ😀い"));
                // The notice speaks of a text with nothing storable in it. Here the two kana
                // around the refused character are stored, and the x entered earlier is still in
                // front of them.
                EXPECT_EQ(TextOf(window.EditField(id)), Sjis(QString::fromUtf8("xあい"))) << "edit " << id;
            }
        });
    }
}

TEST(EditText, GetWindowTextStoresWholeCharactersAndAZero) {
    WithWordDialog(63, [&](DialogWindow& window, QWidget*, QWidget*) {
        for (int id : {IDC_TITLE_EDIT, IDC_BODY_EDIT}) {
            winsys::Edit& edit = window.EditField(id);
            edit.SetWindowText("a\x82\xa0\x82\xa2");
            // The text is one single byte and two double bytes. A size of 3 leaves 2 bytes beside
            // the zero, room for "a" but not for a whole kana after it. A size of 4 leaves 3 and
            // takes the first kana too.
            EXPECT_EQ(TextOf(edit, 3), "a") << id;
            EXPECT_EQ(TextOf(edit, 4), "a\x82\xa0") << id;
            EXPECT_EQ(TextOf(edit, 64), "a\x82\xa0\x82\xa2") << id;
            edit.SetWindowText("");
            EXPECT_EQ(TextOf(edit), "") << id;
            // Set text is not held to the limit; typing is.
            edit.SetWindowText(std::string(80, 'z'));
            EXPECT_EQ(TextOf(edit, 128).size(), 80u) << id;
        }
    });
}

TEST(EditText, BodyKeepsLineBreaksAsCrLf) {
    WithWordDialog(127, [&](DialogWindow& window, QWidget*, QWidget* body) {
        winsys::Edit& edit = window.EditField(IDC_BODY_EDIT);
        auto* widget = dynamic_cast<QPlainTextEdit*>(body);
        ASSERT_NE(widget, nullptr);

        edit.SetWindowText("one\r\ntwo\r\n\r\nthree");
        // The widget holds plain line feeds; the pairs are made when the text is read out and
        // taken apart when it is set.
        EXPECT_EQ(widget->toPlainText(), QStringLiteral("one\ntwo\n\nthree"));
        EXPECT_EQ(TextOf(edit), "one\r\ntwo\r\n\r\nthree");

        edit.SetWindowText("");
        body->setFocus();
        // The three kinds of line break in one paste. Each must count as a single break: four
        // letters and three breaks give four blocks and 4 + 3 * 2 = 10 bytes.
        Enter(body, Path::Pasted, QStringLiteral("a\nb\r\nc\rd"));
        EXPECT_EQ(TextOf(edit), "a\r\nb\r\nc\r\nd");
        EXPECT_EQ(widget->document()->blockCount(), 4);
        EXPECT_EQ(widget->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(widget->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        EXPECT_EQ(widget->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    });
    // A line break takes two bytes of the limit.
    WithWordDialog(5, [&](DialogWindow& window, QWidget*, QWidget* body) {
        body->setFocus();
        Enter(body, Path::Pasted, QStringLiteral("ab\ncd"));
        // "ab" takes 2 bytes, the break 2 and "c" 1, which fills the limit of 5, so "d" is left
        // out.
        EXPECT_EQ(TextOf(window.EditField(IDC_BODY_EDIT)), "ab\r\nc");
    });
    WithWordDialog(3, [&](DialogWindow& window, QWidget*, QWidget* body) {
        body->setFocus();
        Enter(body, Path::Pasted, QStringLiteral("ab\ncd"));
        // One byte is free after "ab", too little for the break. The break is not halved, and "c"
        // does not slip into the free byte either: the paste ends at the first thing that does not
        // fit.
        EXPECT_EQ(TextOf(window.EditField(IDC_BODY_EDIT)), "ab");
    });
    // The title takes one line: a pasted line break becomes a space, and
    // the field says so.
    WithWordDialog(63, [&](DialogWindow& window, QWidget* title, QWidget*) {
        title->setFocus();
        Enter(title, Path::Pasted, QStringLiteral("first\nsecond"));
        EXPECT_EQ(TextOf(window.EditField(IDC_TITLE_EDIT)), "first second");
        EXPECT_EQ(winsys::qt::NoticeText(title), QString::fromUtf8("改行とタブは空白にしました"));
    });
}

// A combining mark that comes on its own (typed, pasted or committed after
// its base) joins the character before it; one that cannot be stored with
// it is refused and the character before it stays.
TEST(EditText, ACombiningMarkJoinsTheCharacterBeforeIt) {
    // The marks are separate Unicode characters, while code page 932 has the joined kana: か is 82
    // A9 and with the voiced mark 82 AA, は is 82 CD and with the semi-voiced mark 82 CF. It has no
    // e with an acute accent, so there the plain letter stays and a notice is expected.
    struct Case {
        const char* name;
        QString base, mark;
        std::string expected;
        QString notice;
    } const cases[] = {
        {"voiced mark after か", QString::fromUtf8("か"), QString(QChar(0x3099)), "\x82\xaa", {}},
        {"semi-voiced mark after は", QString::fromUtf8("は"), QString(QChar(0x309A)), "\x82\xcf", {}},
        {"acute accent after e", QStringLiteral("e"), QString(QChar(0x0301)), "e",
         QString::fromUtf8("保存できない文字だけなので、何も入れませんでした：「U+0301」")},
    };
    for (Path path : {Path::Typed, Path::Pasted, Path::InputMethod, Path::Dropped}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(PathName(path)) + ": " + c.name);
            WithWordDialog(63, [&](DialogWindow& window, QWidget* title, QWidget* body) {
                for (auto [field, id] : {std::pair{title, IDC_TITLE_EDIT}, std::pair{body, IDC_BODY_EDIT}}) {
                    field->setFocus();
                    // The leading x shows that joining touches only the character right before the
                    // mark.
                    Enter(field, path, QStringLiteral("x") + c.base);
                    Enter(field, path, c.mark);
                    EXPECT_EQ(TextOf(window.EditField(id)), "x" + c.expected) << "edit " << id;
                    // Where the mark was joined, `notice` is empty: nothing was left out, so the
                    // field must not report anything.
                    EXPECT_EQ(winsys::qt::NoticeText(field), c.notice) << "edit " << id;
                }
            });
        }
    }
}

TEST(EditInputMethod, EnterCommitsAnOpenCompositionAndEscapeDropsIt) {
    for (int id : {IDC_TITLE_EDIT, IDC_BODY_EDIT}) {
        SCOPED_TRACE(id);
        ProbeDialog dialog(kAddWordTemplate);
        dialog.init = [](ProbeDialog& d) {
            d.window()->EditField(IDC_TITLE_EDIT).LimitText(64);
            d.window()->EditField(IDC_BODY_EDIT).LimitText(128);
            return true;
        };
        const int result = probe::RunModal(dialog, [&](DialogWindow& window) {
            QWidget* field = window.Control(id);
            field->setFocus();
            probe::Type(field, QStringLiteral("a"));
            // A composition is shown in the field but is not yet part of its text. Enter has to
            // commit it without also reaching the OK button, hence the empty command list below.
            QInputMethodEvent preedit(QString::fromUtf8("かな"), {});
            QCoreApplication::sendEvent(field, &preedit);

            probe::Key(&window, Qt::Key_Return);
            EXPECT_FALSE(window.Ended());
            EXPECT_TRUE(dialog.commands.empty());
            EXPECT_EQ(TextOf(window.EditField(id)), Sjis(QString::fromUtf8("aかな")));

            // Escape drops a composition and leaves the dialog open too.
            QInputMethodEvent more(QString::fromUtf8("じ"), {});
            QCoreApplication::sendEvent(field, &more);
            probe::Key(&window, Qt::Key_Escape);
            EXPECT_FALSE(window.Ended());
            // The dropped character must not appear, and the part committed before must not go
            // with it.
            EXPECT_EQ(TextOf(window.EditField(id)), Sjis(QString::fromUtf8("aかな")));

            // With nothing composed, Enter is the OK button's again.
            probe::Key(&window, Qt::Key_Return);
            EXPECT_TRUE(window.Ended());
        });
        EXPECT_EQ(result, winsys::IDOK);
        // Enter was pressed twice and Escape once, but just the last Enter may count as a command.
        EXPECT_EQ(dialog.commands, std::vector<int>{winsys::IDOK});
    }
}

TEST(EditWidgets, KeepInputMethodsAndOfferJapaneseMenus) {
    WithWordDialog(63, [&](DialogWindow&, QWidget* title, QWidget* body) {
        EXPECT_TRUE(title->testAttribute(Qt::WA_InputMethodEnabled));
        EXPECT_TRUE(body->testAttribute(Qt::WA_InputMethodEnabled));
        // Qt hands these menus over to the caller, so they are held by owning pointers and deleted
        // at the end of the script.
        std::unique_ptr<QMenu> menus[] = {
            std::unique_ptr<QMenu>(dynamic_cast<QLineEdit*>(title)->createStandardContextMenu()),
            std::unique_ptr<QMenu>(dynamic_cast<QPlainTextEdit*>(body)->createStandardContextMenu()),
        };
        for (const auto& menu : menus) {
            QStringList texts;
            for (QAction* action : menu->actions()) {
                // Qt puts the shortcut behind a tab in the item's text, so only the part before
                // the tab is compared.
                if (!action->isSeparator()) texts << action->text().section(QLatin1Char('\t'), 0, 0);
            }
            EXPECT_TRUE(texts.contains(QString::fromUtf8("コピー(&C)"))) << texts.join(' ').toStdString();
            EXPECT_TRUE(texts.contains(QString::fromUtf8("貼り付け(&P)"))) << texts.join(' ').toStdString();
        }
    });
}

}  // namespace
