// The word list as an assistive technology reads it, on real widgets: one
// item per word in list order, each item's texts read from the file at
// the moment they are asked for, along the path painting takes.
#include <QAccessible>
#include <QComboBox>

#include "catalogue/catalogue.h"
#include "catalogue/collection.h"
#include "store/vek.h"
#include "tests/gui/gui_support.h"
#include "tests/support/fault_io.h"
#include "ui/pelumo_dlg.h"
#include "ui/resource.h"

namespace {

using namespace gui::names;

struct Word {
    const char* title;  // UTF-8; null: a record of no bytes
    const char* body;
};

// The first category's words: a title far wider than its column, a body
// of two lines, and a record that holds nothing.
const Word kWords[] = {
    {"お礼", "いつもお世話になっております。"},
    {"とても長いタイトルは列の幅にまったく収まりません", "表示では切れても全文を読みます"},
    {nullptr, nullptr},
    {"署名", "山田太郎\r\n営業部"},
};
constexpr int kWordCount = sizeof kWords / sizeof kWords[0];

class ListAccessibility : public ::testing::Test {
protected:
    void SetUp() override {
        gui::MakeStore({{1, sjis("挨拶")}, {2, sjis("住所")}}, {});
        VekHandle h{};
        ASSERT_EQ(vek_open(kDataFileName, VEK_MODE_READWRITE, &h), VEK_OK);
        for (const Word& w : kWords) {
            WordRecord r{};
            if (w.title != nullptr) {
                set_field(r.title, kNameSize, sjis(w.title));
                set_field(r.body, kBodySize, sjis(w.body));
            }
            const int32_t length = w.title != nullptr ? kWordRecordSize : 0;
            ASSERT_EQ(vek_insert(&h, 1, length, &r), VEK_OK);
        }
        WordRecord other{};
        set_field(other.title, kNameSize, sjis("自宅"));
        set_field(other.body, kBodySize, sjis("東京都"));
        ASSERT_EQ(vek_insert(&h, 2, kWordRecordSize, &other), VEK_OK);
        ASSERT_EQ(vek_close(&h), 0);
    }

    void Run(std::function<void(DialogWindow*, OwnerDrawList*, QAccessibleInterface*)> act) {
        CPelumoDlg dlg(nullptr);
        gui::Drive([&] { return dlg.DoModal(); },
                   {Step{U("PELUMO"), [&](QWidget* w) {
                             DialogWindow* dialog = AsDialog(w);
                             ASSERT_NE(dialog, nullptr);
                             auto* list = ControlAs<OwnerDrawList>(dialog, IDC_WORD_LIST);
                             ASSERT_NE(list, nullptr);
                             gui::Settle(list);
                             QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(list);
                             ASSERT_NE(iface, nullptr);
                             act(dialog, list, iface);
                             Later([dialog] { Key(dialog, Qt::Key_Escape); });
                         }}});
    }

    testing_support::TempDir dir;
};

TEST_F(ListAccessibility, OneItemPerWordWithItsWholeTitleAndBody) {
    Run([](DialogWindow*, OwnerDrawList*, QAccessibleInterface* iface) {
        // A table, which a screen reader presents as one control without
        // searching its rows, of one column and a row per word.
        EXPECT_EQ(iface->role(), QAccessible::Table);
        EXPECT_EQ(iface->text(QAccessible::Name), U("単語の一覧"));
        ASSERT_EQ(iface->childCount(), kWordCount);
        QAccessibleTableInterface* table = iface->tableInterface();
        ASSERT_NE(table, nullptr);
        EXPECT_EQ(table->rowCount(), kWordCount);
        EXPECT_EQ(table->columnCount(), 1);
        EXPECT_EQ(table->selectedRows(), QList<int>{0});
        EXPECT_EQ(table->cellAt(kWordCount, 0), nullptr);
        EXPECT_EQ(table->cellAt(0, 1), nullptr);
        for (int i = 0; i < kWordCount; ++i) {
            SCOPED_TRACE(i);
            QAccessibleInterface* item = iface->child(i);
            ASSERT_NE(item, nullptr);
            EXPECT_EQ(item->role(), QAccessible::ListItem);
            EXPECT_EQ(item->parent(), iface);
            EXPECT_EQ(iface->indexOfChild(item), i);
            EXPECT_EQ(item->text(QAccessible::Name), kWords[i].title ? U(kWords[i].title) : QString());
            EXPECT_EQ(item->text(QAccessible::Description), kWords[i].body ? U(kWords[i].body) : QString());
            EXPECT_EQ(item->state().selected, i == 0);
            EXPECT_EQ(table->cellAt(i, 0), item);
            QAccessibleTableCellInterface* cell = item->tableCellInterface();
            ASSERT_NE(cell, nullptr);
            EXPECT_EQ(cell->rowIndex(), i);
            EXPECT_EQ(cell->columnIndex(), 0);
            EXPECT_EQ(cell->table(), iface);
            EXPECT_EQ(cell->isSelected(), i == 0);
            // The same item stands for the same word while the list holds it.
            EXPECT_EQ(iface->child(i), item);
        }
        EXPECT_EQ(iface->child(kWordCount), nullptr);
        EXPECT_EQ(iface->child(-1), nullptr);
    });
}

TEST_F(ListAccessibility, TheCurrentWordIsFocusedWhereverTheKeyboardFocusIs) {
    Run([](DialogWindow* dialog, OwnerDrawList* list, QAccessibleInterface* iface) {
        const auto focused = [iface] {
            std::vector<int> out;
            for (int i = 0; i < iface->childCount(); ++i)
                if (iface->child(i)->state().focused) out.push_back(i);
            return out;
        };
        // The focus on 閉じる: the list has not had the keyboard, and still
        // its current word is the focused one, and the only one.
        ASSERT_FALSE(list->hasFocus());
        EXPECT_EQ(focused(), std::vector<int>{0});
        EXPECT_EQ(iface->focusChild(), iface->child(0));
        list->SetCurSel(3);
        EXPECT_EQ(focused(), std::vector<int>{3});
        EXPECT_EQ(iface->focusChild(), iface->child(3));
        // In the list and out again, the same.
        list->setFocus(Qt::TabFocusReason);
        gui::Settle(list);
        EXPECT_EQ(focused(), std::vector<int>{3});
        ControlAs<QWidget>(dialog, IDC_CLOSE)->setFocus(Qt::TabFocusReason);
        gui::Settle(list);
        EXPECT_EQ(focused(), std::vector<int>{3});
        EXPECT_EQ(iface->focusChild(), iface->child(3));
    });
}

TEST_F(ListAccessibility, EachRequestReadsTheFileOnceAndKeepsNothing) {
    Run([](DialogWindow*, OwnerDrawList*, QAccessibleInterface* iface) {
        QAccessibleInterface* item = iface->child(3);
        ASSERT_NE(item, nullptr);
        // One open per request, as painting the item takes.
        for (QAccessible::Text t : {QAccessible::Name, QAccessible::Description}) {
            fault_io::arm(0);
            EXPECT_FALSE(item->text(t).isEmpty());
            EXPECT_EQ(fault_io::calls(fault_io::Call::fopen), 1);
            fault_io::disarm();
        }
        // Another program replaces the word: the next request reads the new
        // text, with no refresh of the list in between.
        WordRecord word{};
        set_field(word.title, kNameSize, sjis("差し替え"));
        set_field(word.body, kBodySize, sjis("新しい本文"));
        ASSERT_EQ(collection::replace_word(kDataFileName, {1, 3, collection::kAnyNode}, word),
                  collection::Status::Ok);
        EXPECT_EQ(item->text(QAccessible::Name), U("差し替え"));
        EXPECT_EQ(item->text(QAccessible::Description), U("新しい本文"));
    });
}

TEST_F(ListAccessibility, ARefreshRetiresTheItemsOfTheWordsItRemoved) {
    Run([](DialogWindow* dialog, OwnerDrawList* list, QAccessibleInterface* iface) {
        QAccessibleInterface* item = iface->child(1);
        ASSERT_NE(item, nullptr);
        const QAccessible::Id id = QAccessible::uniqueId(item);
        auto* combo = ControlAs<QComboBox>(dialog, IDC_CATEGORY_COMBO);
        ASSERT_NE(combo, nullptr);
        // The other category, chosen as a person does it.
        combo->setCurrentIndex(1);
        gui::Settle(list);
        ASSERT_EQ(list->GetCount(), 1);
        EXPECT_EQ(QAccessible::accessibleInterface(id), nullptr);
        ASSERT_EQ(iface->childCount(), 1);
        EXPECT_EQ(iface->child(0)->text(QAccessible::Name), U("自宅"));
        EXPECT_TRUE(iface->child(0)->state().selected);
    });
}

}  // namespace
