// The main dialog on real widgets: its controls as template 102 lays them
// out, the keyboard path through them, the lists filled from "pelumo.vek",
// what painting reads from the file, and the keys that end it or move the
// word selection.
#include <QApplication>
#include <QAbstractItemView>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRawFont>
#include <QScreen>
#include <QTextLayout>
#include <QWindow>
#include <QtMath>
#include <cstdio>

#include "catalogue/catalogue.h"
#include "tests/gui/gui_support.h"
#include "tests/support/fault_io.h"
#include "tests/support/test_screens.h"
#include "ui/pelumo_dlg.h"
#include "ui/resource.h"

namespace {

using namespace gui::names;

enum class Kind { Button, Combo, List, Group, Label };

struct ExpectedControl {
    int id;
    Kind kind;
    const char* text;  // UTF-8
    int x, y, cx, cy;  // dialog units
};

// Template 102, written out independently of the program's tables.
const ExpectedControl kLayout[] = {
    {1, Kind::Button, "閉じる", 185, 167, 50, 14},
    {1010, Kind::Combo, "", 32, 9, 144, 91},
    {1001, Kind::List, "", 4, 43, 172, 137},
    {3, Kind::Button, "追加", 195, 16, 32, 14},
    {4, Kind::Button, "編集", 195, 32, 32, 14},
    {5, Kind::Button, "削除", 195, 48, 32, 14},
    {6, Kind::Button, "追加", 195, 82, 32, 14},
    {7, Kind::Button, "編集", 195, 99, 32, 14},
    {8, Kind::Button, "削除", 195, 115, 32, 14},
    {9, Kind::Button, "クリップボード\nコピー", 185, 139, 50, 21},
    {-1, Kind::Group, "分類", 185, 6, 50, 61},
    {-1, Kind::Label, "分類名", 6, 12, 25, 10},
    {-1, Kind::Label, "タイトル", 6, 31, 24, 10},
    {-1, Kind::Label, "本文", 53, 31, 18, 10},
    {-1, Kind::Group, "単語", 185, 72, 50, 61},
};
constexpr int kDialogCx = 239, kDialogCy = 191;

bool IsKind(QWidget* w, Kind kind) {
    switch (kind) {
        case Kind::Button: return dynamic_cast<QPushButton*>(w) != nullptr;
        case Kind::Combo: return dynamic_cast<QComboBox*>(w) != nullptr;
        case Kind::List: return dynamic_cast<OwnerDrawList*>(w) != nullptr;
        case Kind::Group: return dynamic_cast<QGroupBox*>(w) != nullptr;
        case Kind::Label: return dynamic_cast<QLabel*>(w) != nullptr;
    }
    return false;
}

// The id of the control that has the keyboard focus, 0 for none of them.
int FocusedId(DialogWindow* dialog) {
    QWidget* focus = QApplication::focusWidget();
    for (const auto& [id, widget] : dialog->Controls()) {
        if (widget == focus || (focus != nullptr && widget->isAncestorOf(focus))) return id;
    }
    return 0;
}

const char* const kCategories[] = {"挨拶文", "住所録"};
constexpr int kFirstCategoryWords = 40;

// Titles and bodies of the first category: kanji, kana, half-width kana,
// full-width digits and punctuation.
std::string Title(int i) {
    char n[8];
    std::snprintf(n, sizeof n, "%02d", i);
    return std::string("件名") + n + "・ごあいさつ";
}
std::string Body(int i) {
    char n[8];
    std::snprintf(n, sizeof n, "%02d", i);
    return std::string("いつもお世話になっております。ｶﾀｶﾅ「") + n + "」１２３";
}

class MainWindowGui : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<gui::StoredWord> words;
        for (int i = 0; i < kFirstCategoryWords; ++i) words.push_back({1, sjis(Title(i)), sjis(Body(i))});
        words.push_back({2, sjis("自宅"), sjis("東京都千代田区")});
        words.push_back({2, sjis("会社"), sjis("大阪府大阪市")});
        gui::MakeStore({{1, sjis(kCategories[0])}, {2, sjis(kCategories[1])}}, words);
    }

    // Runs the main dialog; `act` gets its window once it is up and must end it.
    int Run(std::function<void(DialogWindow*)> act) {
        CPelumoDlg dlg(nullptr);
        return gui::Drive([&] { return dlg.DoModal(); },
                          {Step{U("PELUMO"), [&](QWidget* w) {
                                    DialogWindow* dialog = AsDialog(w);
                                    ASSERT_NE(dialog, nullptr) << "the active modal window is not a program dialog";
                                    gui::Settle(ControlAs<OwnerDrawList>(dialog, IDC_WORD_LIST));
                                    act(dialog);
                                }}});
    }

    testing_support::TempDir dir;
};

TEST_F(MainWindowGui, ControlsFollowTheTemplateAndTabOrderStartsAtClose) {
    const int result = Run([](DialogWindow* dialog) {
        // Every control in creation order, of its kind, with its text.
        const auto& controls = dialog->Controls();
        ASSERT_EQ(controls.size(), std::size(kLayout));
        const double sx = dialog->width() / double(kDialogCx);
        const double sy = dialog->height() / double(kDialogCy);
        for (size_t i = 0; i < controls.size(); ++i) {
            const ExpectedControl& e = kLayout[i];
            QWidget* w = controls[i].second;
            SCOPED_TRACE(testing::Message() << "control " << i << " (" << e.text << ")");
            EXPECT_EQ(controls[i].first, e.id);
            EXPECT_TRUE(IsKind(w, e.kind));
            if (e.kind != Kind::Combo && e.kind != Kind::List) {
                EXPECT_EQ(gui::ControlText(w), U(e.text));
            }
            // Positions and sizes in the proportions of the dialog units,
            // within a pixel of rounding. The combo box's height in the
            // template includes its drop-down list.
            const QRect g = w->geometry();
            EXPECT_NEAR(g.x(), e.x * sx, 1.0);
            EXPECT_NEAR(g.y(), e.y * sy, 1.0);
            EXPECT_NEAR(g.width(), e.cx * sx, 1.0);
            if (e.kind != Kind::Combo) {
                EXPECT_NEAR(g.height(), e.cy * sy, 1.0);
            }
        }
        EXPECT_EQ(dialog->windowTitle(), U("PELUMO"));

        // The list stands left of the buttons, under the combo box.
        QWidget* list = dialog->Control(IDC_WORD_LIST);
        QWidget* combo = dialog->Control(IDC_CATEGORY_COMBO);
        for (int id : {IDC_CLOSE, IDC_CATEGORY_ADD, IDC_WORD_ADD, IDC_COPY_BODY}) {
            EXPECT_LT(list->geometry().right(), dialog->Control(id)->geometry().left()) << id;
        }
        EXPECT_LT(combo->geometry().bottom(), list->geometry().top());
        EXPECT_LT(dialog->Control(IDC_COPY_BODY)->geometry().bottom(), dialog->Control(IDC_CLOSE)->geometry().top());

        // The focus starts on 閉じる; Tab goes through the tab stops in
        // creation order and comes back, Shift+Tab the other way.
        EXPECT_EQ(FocusedId(dialog), IDC_CLOSE);
        const int order[] = {IDC_CATEGORY_COMBO, IDC_WORD_LIST, 3, 4, 5, 6, 7, 8, 9, IDC_CLOSE};
        for (int id : order) {
            Key(dialog, Qt::Key_Tab);
            EXPECT_EQ(FocusedId(dialog), id);
        }
        for (int i = static_cast<int>(std::size(order)) - 2; i >= 0; --i) {
            Key(dialog, Qt::Key_Backtab, Qt::ShiftModifier);
            EXPECT_EQ(FocusedId(dialog), order[i]);
        }
        Later([dialog] { Key(dialog, Qt::Key_Escape); });
    });
    EXPECT_EQ(result, winsys::IDCANCEL);
}

TEST_F(MainWindowGui, ListsAreFilledFromTheFileAndFollowTheCategory) {
    Run([](DialogWindow* dialog) {
        auto* combo = ControlAs<QComboBox>(dialog, IDC_CATEGORY_COMBO);
        auto* list = ControlAs<OwnerDrawList>(dialog, IDC_WORD_LIST);
        ASSERT_TRUE(combo && list);
        ASSERT_EQ(combo->count(), 2);
        EXPECT_EQ(combo->itemText(0), U(kCategories[0]));
        EXPECT_EQ(combo->itemText(1), U(kCategories[1]));
        EXPECT_EQ(combo->currentIndex(), 0);
        EXPECT_EQ(list->GetCount(), kFirstCategoryWords);
        EXPECT_EQ(list->GetCurSel(), 0);

        // The user picks the last category from the keyboard.
        Key(dialog, Qt::Key_Tab);
        ASSERT_EQ(FocusedId(dialog), IDC_CATEGORY_COMBO);
        Key(dialog, Qt::Key_End);
        gui::Settle(list);
        EXPECT_EQ(combo->currentIndex(), 1);
        EXPECT_EQ(list->GetCount(), 2);
        EXPECT_EQ(list->GetCurSel(), 0);
        Later([dialog] { Key(dialog, Qt::Key_Escape); });
    });
}

TEST_F(MainWindowGui, ChangingTheSelectionReadsNothingFromTheFile) {
    Run([](DialogWindow* dialog) {
        auto* list = ControlAs<OwnerDrawList>(dialog, IDC_WORD_LIST);
        ASSERT_NE(list, nullptr);
        ASSERT_GT(list->Image().height(), 3 * list->ItemHeight());

        // By the program, then by a click on another item.
        fault_io::arm(0);
        static_cast<winsys::ListBox*>(list)->SetCurSel(1);
        gui::Settle(list);
        EXPECT_EQ(list->GetCurSel(), 1);
        const winsys::Rect r = list->ItemRect(2);
        gui::Click(list->viewport(), QPoint(r.left + r.width() / 2, r.top + r.height() / 2));
        gui::Settle(list);
        EXPECT_EQ(list->GetCurSel(), 2);
        EXPECT_EQ(fault_io::calls(fault_io::Call::fopen), 0);
        EXPECT_EQ(fault_io::calls(fault_io::Call::fread), 0);
        fault_io::disarm();
        Later([dialog] { Key(dialog, Qt::Key_Escape); });
    });
}

TEST_F(MainWindowGui, ScrollingOneLinePaintsOnlyTheItemThatComesIntoView) {
    Run([](DialogWindow* dialog) {
        auto* list = ControlAs<OwnerDrawList>(dialog, IDC_WORD_LIST);
        ASSERT_NE(list, nullptr);
        const int h = list->ItemHeight();
        const int height = list->Image().height();
        ASSERT_LT(height / h, kFirstCategoryWords) << "the list must have more words than it shows";

        // The strip of one item height that scrolls in at the bottom covers
        // one item slot, or two when the last slot is cut by the edge; the
        // list draws them in one repaint.
        fault_io::arm(0);
        list->SetTopIndex(list->TopIndex() + 1);
        gui::Settle(list);
        EXPECT_EQ(list->TopIndex(), 1);
        // The items that scroll in are read in one pass, with one open of
        // the file; the window knows the category's id from its refresh.
        EXPECT_EQ(fault_io::calls(fault_io::Call::fopen), 1);
        fault_io::disarm();

        // What was moved shows the same as drawing everything afresh.
        const QImage scrolled = list->Image().copy();
        list->InvalidateAll();
        gui::Settle(list);
        EXPECT_TRUE(scrolled == list->Image());
        Later([dialog] { Key(dialog, Qt::Key_Escape); });
    });
}

TEST_F(MainWindowGui, WordsAreDrawnWithAFontThatHasTheirGlyphs) {
    Run([](DialogWindow* dialog) {
        auto* list = ControlAs<OwnerDrawList>(dialog, IDC_WORD_LIST);
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < 3; ++i) {
            for (const QString& text : {U(Title(i)), U(Body(i))}) {
                // The glyphs that text layout picks, fallback fonts included:
                // none may be the missing-glyph box (glyph 0).
                QTextLayout layout(text, list->font());
                layout.beginLayout();
                layout.createLine();
                layout.endLayout();
                int glyphs = 0;
                for (const QGlyphRun& run : layout.glyphRuns()) {
                    for (quint32 index : run.glyphIndexes()) {
                        ++glyphs;
                        EXPECT_NE(index, 0u) << text.toStdString() << " in " << run.rawFont().familyName().toStdString();
                    }
                }
                EXPECT_EQ(glyphs, text.size()) << text.toStdString();
            }
        }

        // The title and body columns of an unselected word hold ink.
        const QImage& image = list->Image();
        const QRgb base = list->palette().color(QPalette::Base).rgb() | 0xFF000000u;
        const winsys::Rect r = list->ItemRect(1);
        auto ink = [&](int left, int right) {
            int n = 0;
            for (int y = r.top; y < r.bottom && y < image.height(); ++y) {
                for (int x = left; x < right && x < image.width(); ++x) n += (image.pixel(x, y) | 0xFF000000u) != base;
            }
            return n;
        };
        EXPECT_GT(ink(r.left + 5, r.left + 80), 20);
        EXPECT_GT(ink(r.left + 85, r.left + 290), 20);
        // Nothing is drawn between the columns but what the title's clip allows.
        EXPECT_EQ(ink(r.left + 80, r.left + 85), 0);
        Later([dialog] { Key(dialog, Qt::Key_Escape); });
    });
}

// Enter outside the buttons is the OK command; on 閉じる it presses it;
// Escape cancels.
struct EndKey {
    const char* name;
    int tabs;  // from 閉じる: 1 reaches the combo box, 2 the list
    Qt::Key key;
    int result;
};

void PrintTo(const EndKey& k, std::ostream* os) { *os << k.name; }

class MainWindowEndKeys : public MainWindowGui, public ::testing::WithParamInterface<EndKey> {};

TEST_P(MainWindowEndKeys, EndTheDialogWithTheirResult) {
    const EndKey p = GetParam();
    const int result = Run([p](DialogWindow* dialog) {
        for (int i = 0; i < p.tabs; ++i) Key(dialog, Qt::Key_Tab);
        Later([dialog, p] { Key(dialog, p.key); });
    });
    EXPECT_EQ(result, p.result);
}

INSTANTIATE_TEST_SUITE_P(Keys, MainWindowEndKeys,
                         ::testing::Values(EndKey{"ReturnOnClose", 0, Qt::Key_Return, winsys::IDOK},
                                           EndKey{"SpaceOnClose", 0, Qt::Key_Space, winsys::IDOK},
                                           EndKey{"ReturnOnCombo", 1, Qt::Key_Return, winsys::IDOK},
                                           EndKey{"ReturnOnList", 2, Qt::Key_Return, winsys::IDOK},
                                           EndKey{"KeypadEnterOnList", 2, Qt::Key_Enter, winsys::IDOK},
                                           EndKey{"EscapeOnList", 2, Qt::Key_Escape, winsys::IDCANCEL}),
                         [](const ::testing::TestParamInfo<EndKey>& info) { return ::testing::PrintToString(info.param); });

TEST_F(MainWindowGui, UpAndDownOnTheComboBoxMoveTheWordAndKeepTheCategory) {
    Run([](DialogWindow* dialog) {
        auto* combo = ControlAs<QComboBox>(dialog, IDC_CATEGORY_COMBO);
        auto* list = ControlAs<OwnerDrawList>(dialog, IDC_WORD_LIST);
        ASSERT_TRUE(combo && list);
        Key(dialog, Qt::Key_Tab);
        ASSERT_EQ(FocusedId(dialog), IDC_CATEGORY_COMBO);

        struct Move {
            Qt::Key key;
            int word;
        };
        const Move moves[] = {{Qt::Key_Down, 1}, {Qt::Key_Down, 2}, {Qt::Key_Up, 1}, {Qt::Key_Up, 0},
                              {Qt::Key_Up, kFirstCategoryWords - 1}, {Qt::Key_Down, 0}};
        for (const Move& m : moves) {
            Key(dialog, m.key);
            gui::Settle(list);
            EXPECT_EQ(list->GetCurSel(), m.word);
            EXPECT_EQ(combo->currentIndex(), 0);
            EXPECT_FALSE(combo->view()->isVisible()) << "the drop-down list opened";
            EXPECT_EQ(FocusedId(dialog), IDC_CATEGORY_COMBO);
        }
        // The word that wrapped to the end was scrolled into view.
        Key(dialog, Qt::Key_Up);
        gui::Settle(list);
        EXPECT_GT(list->TopIndex(), 0);
        Later([dialog] { Key(dialog, Qt::Key_Escape); });
    });
}

}  // namespace

// ------------------------------------------------------------ columns

namespace {

// Columns of `image` within `rows` that hold dark (text-coloured) pixels.
std::vector<bool> InkColumns(const QImage& image, int top, int bottom) {
    std::vector<bool> ink(static_cast<size_t>(image.width()), false);
    for (int y = std::max(0, top); y < std::min(bottom, image.height()); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) ink[static_cast<size_t>(x)] = true;
        }
    }
    return ink;
}

// Left edges, in device pixels, of the runs of ink separated by at least
// `gap` blank columns.
std::vector<int> InkStarts(const std::vector<bool>& ink, int gap) {
    std::vector<int> starts;
    int blank = gap;
    for (size_t x = 0; x < ink.size(); ++x) {
        if (ink[x]) {
            if (blank >= gap) starts.push_back(static_cast<int>(x));
            blank = 0;
        } else {
            ++blank;
        }
    }
    return starts;
}

class MainWindowColumns : public ::testing::TestWithParam<qreal> {
protected:
    testing_support::TempDir dir;
};

// A word titled タイトル with the body 本文, in the dialog's own font: each
// column's text starts where its heading's text starts, at every pixel ratio.
TEST_P(MainWindowColumns, EachColumnStartsUnderItsHeading) {
    const qreal ratio = GetParam();
    gui::MakeStore({{1, sjis("分類")}}, {{1, sjis("一"), sjis("一")}, {1, sjis("タイトル"), sjis("本文")}});
    CPelumoDlg dlg(nullptr);
    gui::Drive([&] { return dlg.DoModal(); },
               {Step{U("PELUMO"), [&](QWidget* w) {
                         DialogWindow* dialog = AsDialog(w);
                         ASSERT_NE(dialog, nullptr);
                         auto* list = ControlAs<OwnerDrawList>(dialog, IDC_WORD_LIST);
                         ASSERT_NE(list, nullptr);
                         QScreen* screen = testing_support::ScreenWithRatio(ratio);
                         ASSERT_NE(screen, nullptr);
                         dialog->windowHandle()->setScreen(screen);
                         dialog->move(screen->geometry().topLeft() + QPoint(20, 20));
                         for (int i = 0; i < 50 && list->Image().devicePixelRatio() != ratio; ++i) {
                             list->viewport()->repaint();
                             gui::Settle(list);
                         }
                         gui::Settle(list);
                         ASSERT_EQ(list->Image().devicePixelRatio(), ratio);

                         // Where the text of the unselected word starts, in the dialog's pixels.
                         const winsys::Rect r = list->ItemRect(1);
                         const int gap = qCeil(6 * ratio);
                         const std::vector<int> row = InkStarts(
                             InkColumns(list->Image(), qRound(r.top * ratio), qRound(r.bottom * ratio)), gap);
                         ASSERT_EQ(row.size(), 2u) << "title and body";
                         const double origin = list->viewport()->mapTo(dialog, QPoint(0, 0)).x();

                         const QString headings[] = {U("タイトル"), U("本文")};
                         for (size_t column = 0; column < 2; ++column) {
                             QLabel* heading = nullptr;
                             for (QLabel* label : dialog->findChildren<QLabel*>()) {
                                 if (label->text() == headings[column]) heading = label;
                             }
                             ASSERT_NE(heading, nullptr);
                             const QImage shot = heading->grab().toImage();
                             const std::vector<int> text = InkStarts(InkColumns(shot, 0, shot.height()), shot.width());
                             ASSERT_EQ(text.size(), 1u);
                             EXPECT_NEAR(origin + row[column] / ratio, heading->x() + text[0] / ratio, 1.0)
                                 << headings[column].toStdString();
                         }
                         Later([dialog] { Key(dialog, Qt::Key_Escape); });
                     }}});
}

INSTANTIATE_TEST_SUITE_P(Ratios, MainWindowColumns, ::testing::Values(1.0, 1.5, 2.0));

}  // namespace
