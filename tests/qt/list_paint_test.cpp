// The owner-drawn list: what is drawn whole, what is only toggled, and how
// scrolling reuses the pixels already drawn.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <QtMath>
#include <map>

#include "tests/qt/probe.h"
#include "tests/support/test_screens.h"
#include "ui/resource.h"
#include "ui/templates.h"
#include "ui/winsys/qt/list_box.h"

using probe::DrawCall;
using probe::ProbeDialog;
using probe::Settle;
using winsys::ODA_DRAWENTIRE;
using winsys::ODA_FOCUS;
using winsys::ODA_SELECT;
using winsys::ODS_FOCUS;
using winsys::ODS_SELECTED;
using winsys::qt::DialogWindow;
using winsys::qt::OwnerDrawList;

namespace {

constexpr int kItems = 40;

// Runs the main dialog with kItems items in its list, item 0 selected, and
// hands the script the list once everything exposed has been drawn.
// On `screen` when given, else on the primary screen.
void WithList(const std::function<void(ProbeDialog&, DialogWindow&, OwnerDrawList&)>& script,
              std::function<std::string(int)> text = nullptr, QScreen* screen = nullptr) {
    ProbeDialog dialog(kMainTemplate);
    dialog.item_text = text ? std::move(text) : [](int item) { return "item " + std::to_string(item); };
    dialog.init = [screen](ProbeDialog& d) {
        if (screen != nullptr) probe::PlaceOn(probe::WindowOf(d), screen);
        winsys::ListBox& list = d.window()->List(IDC_WORD_LIST);
        for (int i = 0; i < kItems; ++i) EXPECT_EQ(list.AddString(), i);
        list.SetCurSel(0);
        return true;
    };
    probe::RunModal(dialog, [&](DialogWindow& window) {
        auto* list = dynamic_cast<OwnerDrawList*>(window.Control(IDC_WORD_LIST));
        ASSERT_NE(list, nullptr);
        Settle();
        list->Flush();
        script(dialog, window, *list);
    });
}

// Items drawn whole, with how often.
std::map<int, int> DrawnWhole(const std::vector<DrawCall>& draws) {
    std::map<int, int> items;
    for (const DrawCall& call : draws) {
        if (call.action & ODA_DRAWENTIRE) ++items[call.item];
    }
    return items;
}

std::map<int, int> Once(int first, int last) {
    std::map<int, int> items;
    for (int i = first; i <= last; ++i) items[i] = 1;
    return items;
}

// Items whose rectangles reach into the list's client area from `top` on.
int Slots(const OwnerDrawList& list) {
    return (list.viewport()->height() + list.ItemHeight() - 1) / list.ItemHeight();
}

TEST(ListPaint, AnExposeDrawsEachVisibleItemOnce) {
    WithList([](ProbeDialog& dialog, DialogWindow&, OwnerDrawList& list) {
        // Room for a line of the font three pixels down, and as much below.
        EXPECT_EQ(list.ItemHeight(), QFontMetrics(list.ItemFont()).height() + 6);
        const int visible = Slots(list);
        ASSERT_GT(visible, 3);
        ASSERT_LT(visible, kItems);
        EXPECT_EQ(DrawnWhole(dialog.draws), Once(0, visible - 1));
        for (const DrawCall& call : dialog.draws) {
            EXPECT_EQ(call.control, IDC_WORD_LIST);
            EXPECT_EQ(call.rect, list.ItemRect(call.item));
            EXPECT_EQ(call.state, call.item == 0 ? ODS_SELECTED : 0u) << call.item;
        }
        EXPECT_EQ(list.ItemRect(0).width(), list.viewport()->width());

        // Repainting the widget only copies the image.
        dialog.draws.clear();
        list.viewport()->repaint();
        Settle();
        EXPECT_TRUE(dialog.draws.empty());

        list.InvalidateAll();
        Settle();
        EXPECT_EQ(DrawnWhole(dialog.draws), Once(0, visible - 1));
    });
}

// The dialog hears that its window is shown once, after the list has put
// every row it shows on the screen, and not again at later repaints.
TEST(ListPaint, TheDialogIsToldItIsShownOnceItsRowsArePainted) {
    ProbeDialog dialog(kMainTemplate);
    dialog.item_text = [](int item) { return "item " + std::to_string(item); };
    dialog.init = [](ProbeDialog& d) {
        winsys::ListBox& list = d.window()->List(IDC_WORD_LIST);
        list.AddStrings(kItems);
        list.SetCurSel(0);
        return true;
    };
    // Whether a paint of the list has put its drawn rows on the screen.
    struct PaintSeen final : QObject {
        OwnerDrawList* list = nullptr;
        bool whole = false;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint && list->Drawn()) whole = true;
            return false;
        }
    } paints;
    dialog.init = [init = dialog.init, &paints](ProbeDialog& d) {
        paints.list = dynamic_cast<OwnerDrawList*>(probe::WindowOf(d)->Control(IDC_WORD_LIST));
        paints.list->viewport()->installEventFilter(&paints);
        return init(d);
    };
    std::map<int, int> drawn_when_told;
    bool painted = false;
    dialog.shown = [&](ProbeDialog& d) {
        painted = paints.whole;
        drawn_when_told = DrawnWhole(d.draws);
    };
    probe::RunModal(dialog, [&](DialogWindow& window) {
        auto* list = dynamic_cast<OwnerDrawList*>(window.Control(IDC_WORD_LIST));
        ASSERT_NE(list, nullptr);
        Settle();
        ASSERT_EQ(dialog.shown_calls, 1);
        EXPECT_TRUE(window.ToldShown());
        EXPECT_TRUE(painted);
        EXPECT_EQ(drawn_when_told, Once(0, Slots(*list) - 1));
        list->InvalidateAll();
        list->viewport()->repaint();
        window.repaint();
        Settle();
        EXPECT_EQ(dialog.shown_calls, 1);
    });
}

TEST(ListPaint, SelectionAndFocusChangesOnlyToggleTheItems) {
    WithList([](ProbeDialog& dialog, DialogWindow& window, OwnerDrawList& list) {
        const QImage drawn = list.Image().copy();
        const winsys::Rect third = list.ItemRect(3);
        dialog.draws.clear();

        list.SetCurSel(3);
        Settle();
        ASSERT_EQ(dialog.draws.size(), 2u);
        EXPECT_EQ(dialog.draws[0].item, 0);
        EXPECT_EQ(dialog.draws[0].action, ODA_SELECT);
        EXPECT_EQ(dialog.draws[0].state, 0u);
        EXPECT_EQ(dialog.draws[1].item, 3);
        EXPECT_EQ(dialog.draws[1].action, ODA_SELECT);
        EXPECT_EQ(dialog.draws[1].state, ODS_SELECTED);
        EXPECT_EQ(list.GetCurSel(), 3);
        // The selected item is the inverse of its normal rendering.
        const QPoint inside(third.left + 1, third.top + 1);
        EXPECT_EQ(list.Image().pixel(inside) & 0xFFFFFF, ~drawn.pixel(inside) & 0xFFFFFF);

        list.SetCurSel(0);
        EXPECT_EQ(list.Image(), drawn);

        // Focus frames the caret item and unframes it again.
        dialog.draws.clear();
        list.setFocus();
        Settle();
        ASSERT_EQ(dialog.draws.size(), 1u);
        EXPECT_EQ(dialog.draws[0].action, ODA_FOCUS);
        EXPECT_EQ(dialog.draws[0].state, ODS_SELECTED | ODS_FOCUS);
        EXPECT_NE(list.Image(), drawn);

        // Moving the selection with the focus moves the frame too.
        list.SetCurSel(1);
        EXPECT_EQ(dialog.CountDraws(ODA_FOCUS), 3);
        list.SetCurSel(0);

        window.Control(IDC_CLOSE)->setFocus();
        Settle();
        EXPECT_EQ(dialog.draws.back().action, ODA_FOCUS);
        EXPECT_EQ(dialog.draws.back().state, ODS_SELECTED);
        EXPECT_EQ(list.Image(), drawn);

        // A position that does not exist selects nothing.
        dialog.draws.clear();
        list.SetCurSel(kItems);
        EXPECT_EQ(list.GetCurSel(), -1);
        ASSERT_EQ(dialog.draws.size(), 1u);
        EXPECT_EQ(dialog.draws[0].item, 0);
        EXPECT_EQ(dialog.draws[0].action, ODA_SELECT);
        list.SetCurSel(-1);
        EXPECT_EQ(dialog.draws.size(), 1u);
        EXPECT_EQ(dialog.CountDraws(ODA_DRAWENTIRE), 0);
    });
}

TEST(ListPaint, ScrollingMovesThePixelsAndDrawsOnlyWhatScrollsIn) {
    WithList([](ProbeDialog& dialog, DialogWindow&, OwnerDrawList& list) {
        // A client area of exactly five items.
        const int h = list.ItemHeight();
        list.resize(list.width(), 5 * h + (list.height() - list.viewport()->height()));
        Settle();
        ASSERT_EQ(list.Image().height(), 5 * h);
        dialog.draws.clear();

        const QImage before = list.Image().copy();
        list.SetTopIndex(1);
        Settle();
        EXPECT_EQ(list.TopIndex(), 1);
        EXPECT_EQ(DrawnWhole(dialog.draws), Once(5, 5));
        EXPECT_EQ(dialog.draws.size(), 1u);
        EXPECT_EQ(dialog.draws[0].rect, (winsys::Rect{0, 4 * h, list.Image().width(), 5 * h}));
        const QImage after = list.Image();
        EXPECT_EQ(after.copy(0, 0, after.width(), 4 * h), before.copy(0, h, before.width(), 4 * h));

        dialog.draws.clear();
        list.SetTopIndex(0);
        Settle();
        EXPECT_EQ(DrawnWhole(dialog.draws), Once(0, 0));
        EXPECT_EQ(list.Image(), before);

        // A jump further than the client area draws everything that shows,
        // in one repaint, top to bottom.
        dialog.draws.clear();
        const int passes = dialog.passes_begun;
        list.SetTopIndex(20);
        Settle();
        EXPECT_EQ(DrawnWhole(dialog.draws), Once(20, 24));
        EXPECT_EQ(dialog.passes_begun, passes + 1);
        EXPECT_EQ(dialog.passes_ended, dialog.passes_begun);
        for (size_t i = 0; i < dialog.draws.size(); ++i) {
            EXPECT_EQ(dialog.draws[i].item, 20 + static_cast<int>(i));
            EXPECT_EQ(dialog.draws[i].pass, passes + 1);
        }

        // Selecting an item out of view scrolls it in, the last one to the bottom.
        dialog.draws.clear();
        list.SetCurSel(kItems - 1);
        Settle();
        EXPECT_EQ(list.TopIndex(), kItems - 5);
        EXPECT_EQ(DrawnWhole(dialog.draws), Once(kItems - 5, kItems - 1));
        for (const DrawCall& call : dialog.draws) {
            if (call.item == kItems - 1 && (call.action & ODA_DRAWENTIRE)) {
                EXPECT_EQ(call.state, ODS_SELECTED);
            }
        }
        list.SetCurSel(0);
        Settle();
        EXPECT_EQ(list.TopIndex(), 0);
    });
}

TEST(ListPaint, ClickSelectsAndAddingOrEmptyingExposesItems) {
    WithList([](ProbeDialog& dialog, DialogWindow&, OwnerDrawList& list) {
        const int h = list.ItemHeight();
        dialog.draws.clear();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 2 * h + h / 2));
        Settle();
        EXPECT_EQ(list.GetCurSel(), 2);
        EXPECT_EQ(dialog.CountDraws(ODA_DRAWENTIRE), 0);
        EXPECT_TRUE(list.hasFocus());

        dialog.draws.clear();
        list.ResetContent();
        Settle();
        EXPECT_EQ(list.GetCount(), 0);
        EXPECT_EQ(list.GetCurSel(), -1);
        EXPECT_TRUE(dialog.draws.empty());  // nothing to draw in an empty list
        QTest::mouseClick(list.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(10, h / 2));
        EXPECT_EQ(list.GetCurSel(), -1);

        for (int i = 0; i < 3; ++i) list.AddString();
        Settle();
        EXPECT_EQ(DrawnWhole(dialog.draws), Once(0, 2));

        // Several rows at once, behind those shown: only they are drawn.
        dialog.draws.clear();
        list.AddStrings(0);
        list.AddStrings(2);
        Settle();
        EXPECT_EQ(list.GetCount(), 5);
        EXPECT_EQ(DrawnWhole(dialog.draws), Once(3, 4));
    });
}

TEST(ListPaint, ARefillSetsTheScrollRangeOnceAndScrollsAtOnce) {
    WithList([](ProbeDialog&, DialogWindow&, OwnerDrawList& list) {
        QScrollBar* bar = list.verticalScrollBar();
        int range_changes = 0;
        QObject::connect(bar, &QScrollBar::rangeChanged, [&] { ++range_changes; });
        const int visible = list.Image().height() / list.ItemHeight();
        ASSERT_GT(visible, 1);

        list.ResetContent();
        const int emptied = range_changes;
        constexpr int kRows = 5000;
        for (int i = 0; i < kRows; ++i) ASSERT_EQ(list.AddString(), i);
        EXPECT_EQ(list.GetCount(), kRows);
        // Selecting the last row scrolls to it at once, before the event
        // loop has run.
        list.SetCurSel(kRows - 1);
        EXPECT_EQ(list.TopIndex(), kRows - visible);
        Settle();
        EXPECT_EQ(bar->maximum(), kRows - visible);
        EXPECT_EQ(bar->value(), kRows - visible);
        EXPECT_EQ(range_changes - emptied, 1);

        // Rows added while nothing asks for the scroll bar reach it on the
        // next turn of the event loop.
        list.AddString();
        list.AddString();
        Settle();
        EXPECT_EQ(bar->maximum(), kRows + 2 - visible);

        // A refill all at once: the same count and range, set once.
        list.ResetContent();
        Settle();
        const int refilled = range_changes;
        list.AddStrings(kRows);
        EXPECT_EQ(list.GetCount(), kRows);
        list.SetCurSel(kRows - 1);
        EXPECT_EQ(list.TopIndex(), kRows - visible);
        Settle();
        EXPECT_EQ(bar->maximum(), kRows - visible);
        EXPECT_EQ(range_changes - refilled, 1);
    });
}

TEST(ListPaint, DamagedTextIsDrawnWithoutHarm) {
    WithList(
        [](ProbeDialog& dialog, DialogWindow&, OwnerDrawList& list) {
            EXPECT_GT(dialog.CountDraws(ODA_DRAWENTIRE), 0);
            const winsys::Rect r = list.ItemRect(1);
            bool inked = false;
            for (int x = r.left + 5; x < r.left + 80; ++x) {
                for (int y = r.top; y < r.bottom; ++y) inked |= (list.Image().pixel(x, y) & 0xFFFFFF) != 0xFFFFFF;
            }
            EXPECT_TRUE(inked);
        },
        [](int item) { return item % 2 ? std::string("\x81\x20\xff\x80\x82", 5) : std::string("\x82"); });
}

}  // namespace

// ------------------------------------------------------------ fonts and pixel ratios

namespace {

struct RowCase {
    int points;    // the template's font size
    qreal ratio;   // the screen's device pixel ratio
};

void PrintTo(const RowCase& c, std::ostream* os) { *os << c.points << " pt at ratio " << c.ratio; }

class ListRows : public ::testing::TestWithParam<RowCase> {};

// A full-width vertical bar (｜) spans the font's whole height: a row that
// is too short, or an image drawn at another pixel ratio than the screen's,
// gives it another height than the combo box gives it.
TEST_P(ListRows, AVerticalBarInARowIsAsTallAsInTheComboBox) {
    const RowCase c = GetParam();
    winsys::DialogTemplate tmpl = kMainTemplate;
    tmpl.point_size = c.points;
    ProbeDialog dialog(tmpl);
    const std::string bar = probe::Sjis(QString::fromUtf8("｜"));
    dialog.item_text = [&](int) { return bar; };
    dialog.init = [&](ProbeDialog& d) {
        probe::PlaceOn(probe::WindowOf(d), testing_support::ScreenWithRatio(c.ratio));
        d.window()->Combo(IDC_CATEGORY_COMBO).AddString(bar);
        d.window()->Combo(IDC_CATEGORY_COMBO).SetCurSel(0);
        for (int i = 0; i < 3; ++i) d.window()->List(IDC_WORD_LIST).AddString();
        return true;
    };
    probe::RunModal(dialog, [&](DialogWindow& window) {
        ASSERT_EQ(window.devicePixelRatioF(), c.ratio);
        auto* list = dynamic_cast<OwnerDrawList*>(window.Control(IDC_WORD_LIST));
        auto* combo = window.Control(IDC_CATEGORY_COMBO);
        ASSERT_TRUE(list && combo);
        list->Flush();
        EXPECT_EQ(list->ItemFont(), window.font());

        // The image has the screen's pixels: at ratio 2 twice the client
        // area's in each direction.
        const QImage& image = list->Image();
        EXPECT_EQ(image.devicePixelRatio(), c.ratio);
        EXPECT_EQ(image.width(), qCeil(list->viewport()->width() * c.ratio));
        EXPECT_EQ(image.height(), qCeil(list->viewport()->height() * c.ratio));

        const QImage shot = combo->grab().toImage();
        ASSERT_EQ(shot.devicePixelRatio(), c.ratio);
        const auto [combo_top, combo_bottom] = probe::InkRows(shot, QRect(0, 0, shot.width() / 2, shot.height()));
        ASSERT_GT(combo_bottom - combo_top, 0);

        // Item 1 is neither selected nor framed.
        const winsys::Rect r = list->ItemRect(1);
        const QRect row(0, qRound(r.top * c.ratio), image.width(), qRound(r.height() * c.ratio));
        const auto [top, bottom] = probe::InkRows(image, row);
        EXPECT_NEAR(bottom - top, combo_bottom - combo_top, 1) << "row " << row.top() << ".." << row.bottom();
        // The bar keeps its distance from the next row.
        EXPECT_LT(bottom, row.top() + row.height());
    });
}

std::vector<RowCase> AllRowCases() {
    std::vector<RowCase> cases;
    for (int points : {9, 12, 16}) {
        for (qreal ratio : {1.0, 1.5, 2.0}) cases.push_back({points, ratio});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(FontsAndRatios, ListRows, ::testing::ValuesIn(AllRowCases()));

TEST(ListRows, AWindowMovedToAScreenOfAnotherRatioIsDrawnAtIt) {
    WithList([](ProbeDialog& dialog, DialogWindow& window, OwnerDrawList& list) {
        const QSize client = list.viewport()->size();
        ASSERT_EQ(list.Image().size(), client);
        dialog.draws.clear();
        window.windowHandle()->setScreen(testing_support::ScreenWithRatio(2.0));
        window.move(window.screen()->geometry().topLeft() + QPoint(20, 20));
        for (int i = 0; i < 20 && list.Image().devicePixelRatio() != 2.0; ++i) {
            QTest::qWait(10);
            list.viewport()->repaint();
        }
        Settle();
        list.Flush();
        EXPECT_EQ(list.Image().devicePixelRatio(), 2.0);
        EXPECT_EQ(list.Image().size(), client * 2);
        // Everything that shows was drawn again, the selection included.
        EXPECT_EQ(DrawnWhole(dialog.draws), Once(0, Slots(list) - 1));
    });
}

// At a ratio of one and a half, rows still begin on whole device pixels, so
// that scrolling one row moves the pixels drawn and draws only what comes in.
TEST(ListRows, ScrollingAtAFractionalRatioMovesWholeRows) {
    WithList(
        [](ProbeDialog& dialog, DialogWindow&, OwnerDrawList& list) {
            ASSERT_EQ(list.Image().devicePixelRatio(), 1.5);
            const int h = list.ItemHeight();
            EXPECT_EQ(h * 3 % 2, 0) << h;
            const int visible = Slots(list);
            dialog.draws.clear();
            list.SetTopIndex(1);
            Settle();
            // The row that scrolls in, and the one the bottom edge cut before.
            const int last = visible - 1 + (list.viewport()->height() % h == 0 ? 1 : 0);
            EXPECT_EQ(DrawnWhole(dialog.draws), Once(last, visible));
            const QImage scrolled = list.Image().copy();
            list.InvalidateAll();
            Settle();
            EXPECT_TRUE(scrolled == list.Image());
        },
        nullptr, testing_support::ScreenWithRatio(1.5));
}

// A desktop with another font for the application, applied through a
// style sheet (as desktop theme tools do), changes neither the rows nor the
// text of the list: they follow the dialog.
TEST(ListRows, TheApplicationsFontAndStyleSheetLeaveTheDialogsFont) {
    const QFont font = QApplication::font();
    const QString sheet = qApp->styleSheet();
    const QFont serif(QStringLiteral("Noto Serif CJK JP"), 16);
    QApplication::setFont(serif);
    for (const char* kind : {"QAbstractScrollArea", "QLabel", "QComboBox", "QPushButton"}) {
        QApplication::setFont(serif, kind);
    }
    qApp->setStyleSheet(QStringLiteral("QPushButton { padding: 1px; }"));
    WithList([](ProbeDialog&, DialogWindow& window, OwnerDrawList& list) {
        EXPECT_EQ(list.ItemFont(), window.font());
        EXPECT_EQ(list.ItemFont().pointSize(), 9);
        EXPECT_EQ(list.ItemHeight(), QFontMetrics(window.font()).height() + 6);
        for (const auto& [id, control] : window.Controls()) EXPECT_EQ(control->font(), window.font()) << id;
    });
    qApp->setStyleSheet(sheet);
    QApplication::setFont(font);
}

}  // namespace
