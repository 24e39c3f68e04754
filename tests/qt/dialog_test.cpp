// Dialogs built from templates: geometry, texts, focus, keys and commands.
#include <gtest/gtest.h>

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRawFont>
#include <QTest>
#include <QWindow>

#include "tests/qt/probe.h"
#include "ui/resource.h"
#include "ui/templates.h"
#include "ui/texts.h"
#include "ui/winsys/qt/fonts.h"
#include "ui/winsys/qt/list_box.h"
#include "ui/winsys/qt/sjis.h"

using probe::Key;
using probe::ProbeDialog;

using winsys::qt::DialogWindow;
using winsys::qt::ToUnicode;

namespace {

// Tries the three widget kinds that carry a caption here. Another kind gives a null QString, which
// Qt compares equal to an empty one, so such a control passes the text check only where its
// template text converts to nothing.
QString TextOf(QWidget* widget) {
    if (auto* button = dynamic_cast<QPushButton*>(widget)) return button->text();
    if (auto* label = dynamic_cast<QLabel*>(widget)) return label->text();
    if (auto* group = dynamic_cast<QGroupBox*>(widget)) return group->title();
    return {};
}

TEST(DialogFont, ChoosesAFaceWithJapaneseGlyphs) {
    const QFont font = winsys::qt::DialogFont(ToUnicode(kMainTemplate.font), kMainTemplate.point_size);
    EXPECT_EQ(font.pointSize(), 9);
    const QFontMetrics metrics(font);
    // QRawFont stands for one physical face, while QFontMetrics may also count glyphs that Qt
    // would borrow from a fallback font. Asking both shows that the chosen face itself has the
    // characters.
    const QRawFont raw = QRawFont::fromFont(font);
    // A mix of kanji, hiragana and full-width and half-width katakana, because a font may cover
    // one of these groups and lack another.
    for (char32_t c : {U'閉', U'じ', U'る', U'ク', U'ｷ', U'ﾞ', U'類', U'語', U'ー'}) {
        EXPECT_TRUE(metrics.inFontUcs4(c)) << "U+" << std::hex << static_cast<uint32_t>(c);
        EXPECT_TRUE(raw.supportsCharacter(c)) << "U+" << std::hex << static_cast<uint32_t>(c);
    }
    // A proportional face: narrow Latin letters next to full-width kana.
    EXPECT_LT(metrics.horizontalAdvance(QLatin1Char('i')), metrics.horizontalAdvance(QChar(0x3042)));
}

TEST(DialogTemplate, MainDialogHasTheTemplatesGeometryTextsAndStacking) {
    ProbeDialog dialog(kMainTemplate);
    probe::RunModal(dialog, [&](DialogWindow& window) {
        // The size of a dialog unit in pixels depends on the font in use, so the base units are
        // only held to a plausible range. The expected positions below come from this same object
        // and not from fixed pixel numbers.
        const winsys::qt::BaseUnits& units = window.Units();
        EXPECT_GE(units.cx, 4);
        EXPECT_LE(units.cx, 10);
        EXPECT_GE(units.cy, 10);
        EXPECT_LE(units.cy, 22);
        EXPECT_EQ(window.size(), QSize(units.X(239), units.Y(191)));
        EXPECT_EQ(window.windowTitle(), QStringLiteral("PELUMO"));

        const auto& controls = window.Controls();
        // The loop indexes both lists with the same i, so a difference in length has to stop here.
        // A failed ASSERT leaves only this lambda, not the whole test.
        ASSERT_EQ(controls.size(), kMainTemplate.controls.size());
        for (size_t i = 0; i < controls.size(); ++i) {
            const winsys::ControlTemplate& c = kMainTemplate.controls[i];
            QWidget* widget = controls[i].second;
            EXPECT_EQ(controls[i].first, c.id);
            const QRect expected = units.Map(c.x, c.y, c.cx, c.cy);
            if (c.kind == winsys::ControlKind::ComboBox) {
                // Closed, a combo box is one line high; the template counts its list.
                EXPECT_EQ(widget->pos(), expected.topLeft());
                EXPECT_EQ(widget->width(), expected.width());
                EXPECT_LT(widget->height(), expected.height());
            } else {
                EXPECT_EQ(widget->geometry(), expected) << "control " << i;
            }
            // TextOf has no case for these two kinds: what they show is a set of entries, not a
            // caption from the template.
            if (c.kind != winsys::ControlKind::ComboBox && c.kind != winsys::ControlKind::ListBox) {
                EXPECT_EQ(TextOf(widget), ToUnicode(c.text)) << "control " << i;
            }
        }
        EXPECT_EQ(TextOf(window.Control(IDC_CLOSE)), QString::fromUtf8("閉じる"));
        EXPECT_EQ(TextOf(window.Control(IDC_COPY_BODY)), QString::fromUtf8("クリップボード\nコピー"));

        // Proportions: the close button sits in the bottom right corner,
        // the list fills the left below the headings.
        const QRect close = window.Control(IDC_CLOSE)->geometry();
        // QRect::right() and bottom() name the last pixel inside, one less than position plus
        // size, and units are rounded to pixels. Hence a tolerance instead of equality: 235/239 is
        // about 0.983, so a ratio from about 0.963 to 1.003 passes.
        EXPECT_NEAR(close.right() / double(window.width()), 235.0 / 239.0, 0.02);
        EXPECT_NEAR(close.bottom() / double(window.height()), 181.0 / 191.0, 0.02);

        // The group boxes are behind the buttons they surround, and a click
        // on a button inside one reaches the button.
        QWidget* add = window.Control(IDC_CATEGORY_ADD);
        // childAt returns the topmost child at a point. If the group box were stacked above the
        // button, it would be returned here and would also get the mouse clicks.
        EXPECT_EQ(window.childAt(add->geometry().center()), add);

        // No button is the default one, and none becomes it.
        for (const auto& [id, widget] : controls) {
            // Both flags matter. A button with autoDefault becomes the default one as soon as it
            // gets the focus, so checking isDefault alone would miss a button that changes later.
            if (auto* button = dynamic_cast<QPushButton*>(widget)) {
                EXPECT_FALSE(button->isDefault()) << id;
                EXPECT_FALSE(button->autoDefault()) << id;
            }
        }
    });
}

TEST(DialogTemplate, FocusStartsOnTheFirstTabStopAndTabFollowsCreationOrder) {
    ProbeDialog dialog(kMainTemplate);
    probe::RunModal(dialog, [&](DialogWindow& window) {
        EXPECT_EQ(probe::FocusedId(window), IDC_CLOSE);
        // Ten Tabs make one full round. The walk starts on the close button, wraps to the combo
        // box and ends on the close button again, which is why that button stands last.
        const int order[] = {IDC_CATEGORY_COMBO, IDC_WORD_LIST, 3, 4, 5, 6, 7, 8, 9, IDC_CLOSE};
        for (int id : order) {
            Key(&window, Qt::Key_Tab);
            EXPECT_EQ(probe::FocusedId(window), id);
        }
        // The focus is on order[9] now, so the first step back must reach order[8]. Nine steps end
        // on order[0], the combo box.
        for (int i = 9 - 1; i >= 0; --i) {
            Key(&window, Qt::Key_Tab, Qt::ShiftModifier);
            EXPECT_EQ(probe::FocusedId(window), order[i]);
        }
    });
}

// Each field is labelled by the static text before it, and the combo box
// by the static text it is named after, wherever that stands: a screen
// reader says the label, and the label's mnemonic would focus the field.
TEST(DialogTemplate, StaticTextsLabelTheFieldsTheyNameOrPrecede) {
    const struct {
        const winsys::DialogTemplate* dialog;
        std::vector<std::pair<int, const char*>> labelled;  // control, the text of its label
    } cases[] = {
        {&kAddWordTemplate, {{IDC_TITLE_EDIT, texts::kTextTitleHeading}, {IDC_BODY_EDIT, texts::kTextBodyHeading}}},
        {&kAddCategoryTemplate, {{IDC_NAME_EDIT, texts::kTextNewCategoryName}}},
        {&kMainTemplate, {{IDC_CATEGORY_COMBO, texts::kTextCategoryLabel}}},
    };
    // The link is kept by the label (its buddy), not by the field, so the test searches the labels
    // for the one that points at the control. The count afterwards catches a label tied to a field
    // the table does not list.
    for (const auto& c : cases) {
        ProbeDialog dialog(*c.dialog);
        probe::RunModal(dialog, [&](DialogWindow& window) {
            for (const auto& [id, text] : c.labelled) {
                QLabel* label = nullptr;
                for (QLabel* l : window.findChildren<QLabel*>())
                    if (l->buddy() == window.Control(id)) label = l;
                // Has to be an ASSERT, as the next line reads through the pointer.
                ASSERT_NE(label, nullptr) << "control " << id << " has no label";
                EXPECT_EQ(label->text(), ToUnicode(text)) << "control " << id;
            }
            // Nothing else is labelled: the headings of the main window's
            // list stand alone.
            int buddies = 0;
            // The comparison adds 1 for a label with a buddy and 0 for one without.
            for (QLabel* l : window.findChildren<QLabel*>()) buddies += l->buddy() != nullptr;
            EXPECT_EQ(buddies, static_cast<int>(c.labelled.size()));
        });
    }
}

TEST(DialogTemplate, FocusSetByOnInitDialogIsKept) {
    ProbeDialog dialog(kEditWordTemplate);
    // Returning false follows the OnInitDialog convention that the handler has placed the focus
    // itself. The focus on the first tab stop must then not be applied over it.
    dialog.init = [](ProbeDialog& d) {
        d.window()->EditField(IDC_BODY_EDIT).SetFocus();
        return false;
    };
    probe::RunModal(dialog, [&](DialogWindow& window) { EXPECT_EQ(probe::FocusedId(window), IDC_BODY_EDIT); });

    ProbeDialog entry(kAddCategoryTemplate);
    probe::RunModal(entry, [&](DialogWindow& window) {
        // The first tab stop of an entry dialog is its edit.
        EXPECT_EQ(probe::FocusedId(window), IDC_NAME_EDIT);
        // Unlike the main dialog, an entry dialog has a default button. It is what lets Enter in
        // an edit act as OK, as the key cases below expect.
        auto* ok = dynamic_cast<QPushButton*>(window.Control(winsys::IDOK));
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(ok->isDefault());
        EXPECT_FALSE(dynamic_cast<QPushButton*>(window.Control(winsys::IDCANCEL))->isDefault());
    });
}

// One key press in a fresh dialog. `commands` is compared as a whole list, so a command that
// arrives twice fails just as a missing one does. `result` is the ending code, or probe::kLeftOpen
// where the press must not end the dialog.
struct KeyCase {
    const char* name;
    const winsys::DialogTemplate* tmpl;
    int focus;  // control to focus first
    Qt::Key key;
    std::vector<int> commands;  // what the dialog is told
    int result;                 // how the run ends
};

TEST(DialogKeys, EnterEscapeAndTheCloseBoxGiveTheirCommands) {
    // In the main dialog no button is the default, yet Enter on the combo box or the list still
    // gives command 1. On a focused button Enter gives that button's own command, so button 3
    // yields {3} and the dialog stays open.
    const KeyCase cases[] = {
        {"Enter on the combo box is command 1", &kMainTemplate, IDC_CATEGORY_COMBO, Qt::Key_Return, {1}, 1},
        {"Enter on the list is command 1", &kMainTemplate, IDC_WORD_LIST, Qt::Key_Enter, {1}, 1},
        {"Enter on the close button", &kMainTemplate, IDC_CLOSE, Qt::Key_Return, {1}, 1},
        {"Enter on another button presses it", &kMainTemplate, 3, Qt::Key_Return, {3}, probe::kLeftOpen},
        {"Space on a button presses it", &kMainTemplate, 9, Qt::Key_Space, {9}, probe::kLeftOpen},
        {"Escape cancels", &kMainTemplate, IDC_WORD_LIST, Qt::Key_Escape, {2}, 2},
        {"Enter in the name edit presses OK", &kAddCategoryTemplate, IDC_NAME_EDIT, Qt::Key_Return, {1}, 1},
        {"Enter in the body edit presses OK", &kAddWordTemplate, IDC_BODY_EDIT, Qt::Key_Return, {1}, 1},
        {"Enter on Cancel presses Cancel", &kAddWordTemplate, winsys::IDCANCEL, Qt::Key_Return, {2}, 2},
        {"Escape in an edit cancels", &kAddWordTemplate, IDC_TITLE_EDIT, Qt::Key_Escape, {2}, 2},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        ProbeDialog dialog(*c.tmpl);
        // The key is addressed to the window, so which control it concerns depends on the focus
        // set just before. The recorded commands live in the dialog object and can still be read
        // after the run.
        const int result = probe::RunModal(dialog, [&](DialogWindow& window) {
            window.Control(c.focus)->setFocus();
            Key(&window, c.key);
        });
        EXPECT_EQ(dialog.commands, c.commands);
        EXPECT_EQ(result, c.result);
    }
}

TEST(DialogKeys, CloseBoxIsTheCancelCommandAndTheDialogDecides) {
    // A dialog whose OnCancel does not end it stays open.
    class Stubborn : public ProbeDialog {
    public:
        using ProbeDialog::ProbeDialog;
        // Records the command itself because it does not call the base version, and leaves out
        // EndDialog, which is the point of the class.
        void OnCancel() override { commands.push_back(2); }
    };
    Stubborn stubborn(kAboutTemplate);
    const int kept = probe::RunModal(stubborn, [&](DialogWindow& window) {
        window.close();
        // Gives anything that close() left in the event queue the chance to take effect. Without
        // it the window could still be visible just because the command had not arrived yet.
        probe::Settle();
        EXPECT_TRUE(window.isVisible());
    });
    EXPECT_EQ(stubborn.commands, std::vector<int>{2});
    EXPECT_EQ(kept, probe::kLeftOpen);

    ProbeDialog dialog(kAboutTemplate);
    // The counterpart: with the plain ProbeDialog the same close() does end the run, with the
    // cancel code.
    EXPECT_EQ(probe::RunModal(dialog, [&](DialogWindow& window) { window.close(); }), winsys::IDCANCEL);
}

TEST(DialogKeys, PreTranslationSeesKeysFirstAndCanConsumeThem) {
    // The same keys run twice. They have to be recorded in both rounds, but may change the
    // selection only in the round where they are passed on.
    for (const bool consume : {true, false}) {
        SCOPED_TRACE(consume ? "consumed" : "passed on");
        ProbeDialog dialog(kMainTemplate);
        dialog.consume_arrows = consume;
        dialog.init = [](ProbeDialog& d) {
            winsys::ComboBox& combo = d.window()->Combo(IDC_CATEGORY_COMBO);
            for (const char* name : {"a", "b", "c"}) combo.AddString(name);
            combo.SetCurSel(0);
            return true;
        };
        probe::RunModal(dialog, [&](DialogWindow& window) {
            window.Control(IDC_CATEGORY_COMBO)->setFocus();
            // Cleared after the focus is set, so that the indexes below count from the Down key.
            dialog.keys.clear();
            Key(&window, Qt::Key_Down);
            Key(&window, Qt::Key_X);  // matches no entry, so selects none
            ASSERT_EQ(dialog.keys.size(), 2u);
            EXPECT_EQ(dialog.keys[0].message, winsys::WM_KEYDOWN);
            EXPECT_EQ(dialog.keys[0].key, winsys::VK_DOWN);
            EXPECT_EQ(dialog.keys[0].control_id, IDC_CATEGORY_COMBO);
            // The key code is the capital letter although no Shift is held: it names the key and
            // not the character typed.
            EXPECT_EQ(dialog.keys[1].key, static_cast<uint32_t>('X'));
            // The combo starts on entry 0. Passed on, Down moves it to 1 and gives one notice;
            // consumed, it stays on 0 and gives none. In both rounds the SetCurSel(0) made during
            // initialisation must leave no notice behind.
            const int selection = window.Combo(IDC_CATEGORY_COMBO).GetCurSel();
            if (consume) {
                EXPECT_EQ(selection, 0);
                EXPECT_TRUE(dialog.selchanges.empty());
            } else {
                EXPECT_EQ(selection, 1);
                EXPECT_EQ(dialog.selchanges, std::vector<int>{IDC_CATEGORY_COMBO});
            }
            dialog.keys.clear();
            Key(&window, Qt::Key_Up);
            ASSERT_EQ(dialog.keys.size(), 1u);
            EXPECT_EQ(dialog.keys[0].key, winsys::VK_UP);
        });
    }
}

TEST(DialogKeys, EachDialogSeesOnlyItsOwnKeys) {
    ProbeDialog main(kMainTemplate);
    // If keys of the inner dialog reached the outer one, it would now also consume the arrow, so a
    // leak would show in both key lists.
    main.consume_arrows = true;
    probe::RunModal(main, [&](DialogWindow&) {
        ProbeDialog entry(kAddCategoryTemplate, &main);
        probe::RunModal(entry, [&](DialogWindow& window) {
            EXPECT_EQ(window.parentWidget(), probe::WindowOf(main));
            // Cleared while the inner dialog is already running, so that only keys sent from here
            // on can count against the outer one.
            main.keys.clear();
            Key(&window, Qt::Key_Down);
            Key(&window, Qt::Key_X);
            EXPECT_TRUE(main.keys.empty());
            ASSERT_EQ(entry.keys.size(), 2u);
            EXPECT_EQ(entry.keys[0].key, winsys::VK_DOWN);
            EXPECT_EQ(entry.keys[0].control_id, IDC_NAME_EDIT);
            char text[8];
            // The X key without Shift types a small letter, and Down adds no text. This shows that
            // a key still reaches the edit after the dialog has seen it.
            window.EditField(IDC_NAME_EDIT).GetWindowText(text, sizeof text);
            EXPECT_STREQ(text, "x");
        });
    });
}

TEST(DialogCombo, OnlyTheUsersSelectionIsNotified) {
    ProbeDialog dialog(kMainTemplate);
    probe::RunModal(dialog, [&](DialogWindow& window) {
        winsys::ComboBox& combo = window.Combo(IDC_CATEGORY_COMBO);
        EXPECT_EQ(combo.AddString("\x95\xaa\x97\xde"), 0);  // 分類
        EXPECT_EQ(combo.GetCurSel(), -1);  // adding selects nothing
        // 0x81 is a lead byte that 0x20 cannot follow, so this is not valid Shift_JIS. Converting
        // the displayed text back could not be relied on to give these bytes, yet GetLBText must
        // return them unchanged.
        EXPECT_EQ(combo.AddString(std::string("\x81\x20\xff", 3)), 1);
        EXPECT_EQ(combo.AddString("z"), 2);
        EXPECT_EQ(combo.GetCount(), 3);
        EXPECT_EQ(combo.GetLBText(0), "\x95\xaa\x97\xde");
        EXPECT_EQ(combo.GetLBText(1), std::string("\x81\x20\xff", 3));  // the bytes as given
        // With three entries the last index is 2, so 3 is just past the end and gives an empty
        // string.
        EXPECT_EQ(combo.GetLBText(3), "");
        auto* box = dynamic_cast<QComboBox*>(window.Control(IDC_CATEGORY_COMBO));
        EXPECT_EQ(box->itemText(0), QString::fromUtf8("分類"));
        EXPECT_FALSE(box->isEditable());

        // Selects an entry first so that there is something to lose: the index 7 is out of range
        // and must clear the selection, not leave it on 2.
        combo.SetCurSel(2);
        combo.SetCurSel(7);
        EXPECT_EQ(combo.GetCurSel(), -1);
        combo.SetCurSel(0);
        EXPECT_TRUE(dialog.selchanges.empty());

        box->setFocus();
        dialog.consume_arrows = false;
        Key(&window, Qt::Key_Down);
        EXPECT_EQ(combo.GetCurSel(), 1);
        EXPECT_EQ(dialog.selchanges, std::vector<int>{IDC_CATEGORY_COMBO});

        // Emptying the list takes the selection from 1 to -1, but it is the program that does it.
        // The notice count therefore stays at the one from the Down key.
        combo.ResetContent();
        EXPECT_EQ(combo.GetCount(), 0);
        EXPECT_EQ(combo.GetCurSel(), -1);
        EXPECT_EQ(dialog.selchanges.size(), 1u);

        // Controls the template does not have ignore every call.
        EXPECT_EQ(window.Combo(4711).AddString("x"), -1);
        // The id exists but belongs to a combo box. A control asked for as the wrong kind answers
        // like one that is not there.
        EXPECT_EQ(window.List(IDC_CATEGORY_COMBO).GetCount(), -1);
        // Filled beforehand, so that the empty string afterwards proves a terminating zero was
        // written and the buffer not just left alone.
        char text[4] = "abc";
        EXPECT_EQ(window.EditField(IDC_WORD_LIST).GetWindowText(text, 4), 0);
        EXPECT_STREQ(text, "");
    });
}

TEST(DialogSystemMenu, ItemsAreOfferedOnTheBackgroundAndArriveAsSystemCommands) {
    ProbeDialog dialog(kMainTemplate);
    dialog.init = [](ProbeDialog& d) {
        winsys::SystemMenu* menu = d.window()->GetSystemMenu();
        // An ASSERT cannot be used here because it returns without a value and this lambda returns
        // bool. The null case is therefore handled by the if.
        EXPECT_NE(menu, nullptr);
        if (menu != nullptr) {
            menu->AppendSeparator();
            menu->AppendItem(IDM_ABOUTBOX, texts::kStringAboutBox);
        }
        return true;
    };
    const int result = probe::RunModal(dialog, [&](DialogWindow& window) {
        QMenu* menu = window.SystemMenuWidget();
        ASSERT_NE(menu, nullptr);
        QAction* about = nullptr;
        QAction* close = nullptr;
        // Items are found by the command id in their data, so the separator and the order of the
        // entries do not matter.
        for (QAction* action : menu->actions()) {
            if (action->data().toUInt() == IDM_ABOUTBOX) about = action;
            if (action->data().toUInt() == winsys::SC_CLOSE) close = action;
        }
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(about->text(), QString::fromUtf8("PELUMO のﾊﾞｰｼﾞｮﾝ情報(&A)..."));
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(close->text(), QString::fromUtf8("閉じる(&C)"));

        // A right click on the background opens it.
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(2, 2), window.mapToGlobal(QPoint(2, 2)));
        // sendEvent delivers before it returns, so the menu can be checked at once.
        QCoreApplication::sendEvent(&window, &click);
        EXPECT_TRUE(menu->isVisible());
        menu->hide();

        about->trigger();
        probe::Settle();
        EXPECT_EQ(dialog.syscommands, std::vector<uint32_t>{IDM_ABOUTBOX});
        EXPECT_FALSE(window.Ended());

        // The Close item takes the same way as the added one: it arrives as a system command
        // first, and the dialog then ends as cancelled. Both are checked after the run, since this
        // ends it.
        close->trigger();
        probe::Settle();
    });
    EXPECT_EQ(dialog.syscommands, (std::vector<uint32_t>{IDM_ABOUTBOX, winsys::SC_CLOSE}));
    EXPECT_EQ(result, winsys::IDCANCEL);

    ProbeDialog entry(kAddWordTemplate);
    probe::RunModal(entry, [&](DialogWindow& window) {
        EXPECT_NE(window.GetSystemMenu(), nullptr);
        // Shows that the default handling does not close the dialog for just any command it is
        // given.
        window.DefaultSysCommand(0xF100);  // a command the window system ignores
        EXPECT_FALSE(window.Ended());
    });
}

// The Menu key and Shift+F10 open the menu at the control that has the
// focus, and its items work from the keyboard.
TEST(DialogSystemMenu, TheMenuKeysOpenItAtTheFocusedControl) {
    struct MenuKey {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    ProbeDialog dialog(kMainTemplate);
    dialog.init = [](ProbeDialog& d) {
        d.window()->GetSystemMenu()->AppendSeparator();
        d.window()->GetSystemMenu()->AppendItem(IDM_ABOUTBOX, texts::kStringAboutBox);
        return true;
    };
    probe::RunModal(dialog, [&](DialogWindow& window) {
        QMenu* menu = window.SystemMenuWidget();
        ASSERT_NE(menu, nullptr);
        for (const MenuKey& k : {MenuKey{Qt::Key_Menu, Qt::NoModifier}, MenuKey{Qt::Key_F10, Qt::ShiftModifier}}) {
            for (int id : {IDC_CLOSE, IDC_CATEGORY_COMBO, IDC_WORD_LIST, IDC_COPY_BODY}) {
                SCOPED_TRACE(testing::Message() << "key " << k.key << ", control " << id);
                QWidget* control = window.Control(id);
                control->setFocus();
                probe::Settle();
                // Two keys and four controls give eight rounds in one dialog. Without clearing,
                // the exact comparison below would fail from the second round on.
                dialog.syscommands.clear();
                Key(&window, k.key, k.modifiers);
                ASSERT_TRUE(menu->isVisible());
                const QPoint middle = control->mapToGlobal(control->rect().center());
                // A menu opened exactly at the middle of the control has that point on its border,
                // so its rectangle is widened by one pixel on each side before the test.
                EXPECT_TRUE(menu->geometry().adjusted(-1, -1, 1, 1).contains(middle))
                    << "menu at " << menu->x() << "," << menu->y();
                // The About item by its access key.
                QTest::keyClick(menu, Qt::Key_A);
                probe::Settle();
                EXPECT_FALSE(menu->isVisible());
                EXPECT_EQ(dialog.syscommands, std::vector<uint32_t>{IDM_ABOUTBOX});
                // The open menu takes the keyboard. Once it closes, the focus must be back on the
                // control it was opened from.
                EXPECT_EQ(probe::FocusedId(window), id);
            }
        }
        // Other F10 chords and plain keys open nothing.
        for (Qt::KeyboardModifiers modifiers : {Qt::NoModifier, Qt::ControlModifier}) {
            Key(&window, Qt::Key_F10, modifiers);
            EXPECT_FALSE(menu->isVisible());
        }
        EXPECT_FALSE(window.Ended());
    });
}

// The template's windows offer no maximize button: none is asked for, and
// their size is fixed, which is what window managers go by.
TEST(DialogWindow, NoWindowOffersToMaximize) {
    for (const winsys::DialogTemplate* tmpl :
         {&kMainTemplate, &kAboutTemplate, &kAddCategoryTemplate, &kEditCategoryTemplate, &kAddWordTemplate}) {
        SCOPED_TRACE(tmpl->id);
        ProbeDialog dialog(*tmpl);
        probe::RunModal(dialog, [&](DialogWindow& window) {
            // The widget's flags are what was asked of Qt; the flags of its native window, on the
            // next line, are what Qt passes on. A maximize hint could turn up in either.
            EXPECT_FALSE(window.windowFlags() & Qt::WindowMaximizeButtonHint);
            EXPECT_FALSE(window.windowHandle()->flags() & Qt::WindowMaximizeButtonHint);
            // Equal minimum and maximum sizes make a window unresizable. They are checked on the
            // widget and again on the QWindow behind it, from which the window manager is told.
            EXPECT_EQ(window.minimumSize(), window.size());
            EXPECT_EQ(window.maximumSize(), window.size());
            EXPECT_EQ(window.windowHandle()->minimumSize(), window.windowHandle()->maximumSize());
        });
    }
}

TEST(DialogWindow, EndingDuringInitialisationSkipsTheLoop) {
    ProbeDialog dialog(kAboutTemplate);
    dialog.init = [](ProbeDialog& d) {
        d.EndDialog(winsys::IDOK);
        return true;
    };
    // Calls DoModal directly: the dialog ends before its loop would start, so no script could run.
    // The IDOK given to EndDialog must come back as the result, and the window must be gone
    // afterwards.
    EXPECT_EQ(dialog.DoModal(), winsys::IDOK);
    EXPECT_EQ(dialog.window(), nullptr);
}

}  // namespace
