#include "ui/winsys/qt/list_accessible.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <string>

#include "ui/winsys/qt/announce.h"
#include "ui/winsys/qt/list_box.h"
#include "ui/winsys/qt/sjis.h"
#include "ui/winsys/qt/surface.h"

namespace winsys::qt {
namespace {

// A surface that keeps the texts drawn on it instead of pixels.
class TextRecorder final : public Surface {
public:
    void FillRect(const Rect&) override {}
    void InvertRect(const Rect&) override {}
    void DrawFocusRect(const Rect&) override {}
    void DrawText(std::string_view text, const Rect&, uint32_t) override {
        if (count_ < 2) texts_[count_++] = text;
    }
    void EraseIconBackground() override {}
    void DrawIcon(int, int, Icon) override {}

    ItemTexts Texts() const { return {ToUnicode(texts_[0]), ToUnicode(texts_[1])}; }

private:
    std::string texts_[2];
    int count_ = 0;
};

// One entry of a list, and the one cell of its row. It holds only its
// list and position: every text is asked of the dialog when a screen
// reader asks for it.
class ItemAccessible final : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    ItemAccessible(OwnerDrawList* list, int index) : list_(list), index_(index) {}

    int Index() const { return index_; }
    const OwnerDrawList* List() const { return list_; }

    bool isValid() const override { return list_ != nullptr && index_ < list_->GetCount(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override {
        return list_ != nullptr && list_->window() != nullptr ? list_->window()->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override {
        return list_ != nullptr ? QAccessible::queryAccessibleInterface(list_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        switch (t) {
            case QAccessible::Name: return ReadItemTexts(*list_, index_).first;
            case QAccessible::Description: return ReadItemTexts(*list_, index_).second;
            default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid()) return {};
        const QRect local = ToQRect(list_->ItemRect(index_));
        return QRect(list_->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        state.selectable = true;
        state.focusable = true;
        state.selected = list_->GetCurSel() == index_;
        // The current entry is the focused one whether or not the list has
        // the keyboard focus, as in Qt's own item views: a screen reader
        // that comes back to the window finds it at once instead of
        // searching every entry for one.
        state.focused = list_->Caret() == index_;
        const QRect shown = ToQRect(list_->ItemRect(index_));
        if (!list_->isVisible() || !list_->viewport()->rect().intersects(shown)) {
            state.invisible = !list_->isVisible();
            state.offscreen = true;
        }
        return state;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    bool isSelected() const override { return isValid() && list_->GetCurSel() == index_; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return index_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    QPointer<OwnerDrawList> list_;
    int index_;
};

// The list itself: a table of one column with a row per entry, whose
// children are its entries, made when first asked for and dropped when the
// entries are removed. A screen reader treats a table as one control and
// does not search its rows for loose labels when it presents the window
// (Orca does so with a plain list, asking after every entry), so a long
// list costs it no more than a short one.
class ListAccessible final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ListAccessible(OwnerDrawList* list) : QAccessibleWidget(list, QAccessible::Table) {}
    ~ListAccessible() override { Forget(); }

    OwnerDrawList* List() const { return static_cast<OwnerDrawList*>(widget()); }

    int childCount() const override { return std::max(0, List()->GetCount()); }

    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= childCount()) return nullptr;
        if (const auto found = children_.constFind(index); found != children_.cend()) {
            return QAccessible::accessibleInterface(*found);
        }
        auto* item = new ItemAccessible(List(), index);
        children_.insert(index, QAccessible::registerAccessibleInterface(item));
        return item;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* item = dynamic_cast<const ItemAccessible*>(child);
        return item != nullptr && item->List() == List() && item->isValid() ? item->Index() : -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override {
        OwnerDrawList* list = List();
        const QPoint local = list->viewport()->mapFromGlobal(QPoint(x, y));
        if (!list->viewport()->rect().contains(local)) return nullptr;
        return child(list->TopIndex() + local.y() / list->ItemHeight());
    }

    QAccessibleInterface* focusChild() const override {
        OwnerDrawList* list = List();
        return list->GetCount() > 0 ? child(list->Caret()) : nullptr;
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override { return column == 0 ? child(row) : nullptr; }
    int selectedCellCount() const override { return selectedRowCount(); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        if (QAccessibleInterface* cell = child(List()->GetCurSel())) cells.append(cell);
        return cells;
    }
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return child(List()->GetCurSel()) != nullptr ? 1 : 0; }
    int columnCount() const override { return 1; }
    int rowCount() const override { return childCount(); }
    QList<int> selectedColumns() const override { return {}; }
    QList<int> selectedRows() const override {
        const int current = List()->GetCurSel();
        return current >= 0 && current < rowCount() ? QList<int>{current} : QList<int>{};
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override { return row >= 0 && row < rowCount() && List()->GetCurSel() == row; }
    // The selection moves by the keyboard and the mouse only, as the
    // dialog decides; a screen reader cannot change it.
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

    // Drops the items handed out so far.
    void Forget() {
        for (const QAccessible::Id id : std::as_const(children_)) QAccessible::deleteAccessibleInterface(id);
        children_.clear();
    }

private:
    mutable QHash<int, QAccessible::Id> children_;
};

QAccessibleInterface* Factory(const QString&, QObject* object) {
    if (auto* list = dynamic_cast<OwnerDrawList*>(object)) return new ListAccessible(list);
    return nullptr;
}

void Send(OwnerDrawList* list, QAccessible::Event type, int child) {
    QAccessibleEvent event(list, type);
    event.setChild(child);
    QAccessible::updateAccessibility(&event);
}

}  // namespace

void InstallListAccessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;
}

ItemTexts ReadItemTexts(OwnerDrawList& list, int index) {
    TextRecorder recorder;
    list.DrawItemOn(index, recorder);
    return recorder.Texts();
}

void AnnounceSelection(OwnerDrawList* list, int old, int current) {
    if (!QAccessible::isActive()) return;
    if (old >= 0 && old < list->GetCount()) Send(list, QAccessible::SelectionRemove, old);
    if (current < 0) return;
    Send(list, QAccessible::Selection, current);
    if (list->Focused() && list->Caret() == current) Send(list, QAccessible::Focus, current);
    // With the keyboard focus elsewhere (a button, the combo box, or a box
    // that has just closed over another control) the word chosen is said as
    // the window's notification. A list that gets the focus back says its
    // word itself.
    if (list->window() != nullptr && list->window()->focusWidget() != list) {
        const ItemTexts texts = ReadItemTexts(*list, current);
        QString said = texts.first;
        if (!texts.second.isEmpty()) said += (said.isEmpty() ? QString() : QStringLiteral(" ")) + texts.second;
        Announce(list, said);
    }
}

void AnnounceFocus(OwnerDrawList* list) {
    if (!QAccessible::isActive()) return;
    // The window system announces the list itself once the focus has
    // moved; the entry with the focus frame follows that.
    QMetaObject::invokeMethod(
        list,
        [list] {
            if (list->Focused() && list->Caret() >= 0 && list->Caret() < list->GetCount()) Send(list, QAccessible::Focus, list->Caret());
        },
        Qt::QueuedConnection);
}

void AnnounceReset(OwnerDrawList* list) {
    if (auto* iface = dynamic_cast<ListAccessible*>(QAccessible::queryAccessibleInterface(list))) iface->Forget();
}

}  // namespace winsys::qt
