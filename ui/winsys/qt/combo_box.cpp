/*
 * Wraps a read-only drop-down list that tells its owner only about selections the user makes. The
 * methods that change entries or the selection raise a counter around the Qt calls, and the
 * handler connected in the constructor stays silent while it is above zero. An entry holds its
 * text twice, decoded for display and as raw bytes for GetLBText.
 */
#include "ui/winsys/qt/combo_box.h"

#include <QByteArray>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

#include "ui/winsys/qt/sjis.h"

namespace winsys::qt {
namespace {

// Each entry keeps the bytes it was given, so that reading it back gives
// them unchanged even where they were not valid Shift_JIS.
constexpr int kBytesRole = Qt::UserRole + 1;

}  // namespace

ComboControl::ComboControl(QWidget* parent, std::function<void()> on_user_change)
    : QComboBox(parent), on_user_change_(std::move(on_user_change)) {
    setEditable(false);
    setInsertPolicy(QComboBox::InsertAtBottom);
    // Qt emits this signal inside the call that changes the index, so the counter is still raised
    // when the program caused it.
    connect(this, &QComboBox::currentIndexChanged, this, [this](int) {
        if (programmatic_ == 0 && on_user_change_) on_user_change_();
    });
}

void ComboControl::ResetContent() {
    ++programmatic_;
    clear();
    --programmatic_;
}

int ComboControl::AddString(std::string_view text) {
    ++programmatic_;
    // For an empty box this is -1; addItem then makes index 0 current, and the old -1 is put back.
    const int before = currentIndex();
    addItem(ToUnicode(text));
    setItemData(count() - 1, QByteArray(text.data(), static_cast<qsizetype>(text.size())), kBytesRole);
    // Adding never selects: the first entry of an empty box would be.
    if (currentIndex() != before) setCurrentIndex(before);
    --programmatic_;
    return count() - 1;
}

int ComboControl::GetCount() const { return count(); }

int ComboControl::GetCurSel() const { return currentIndex(); }

void ComboControl::SetCurSel(int position) {
    ++programmatic_;
    // A position outside 0 to count() - 1 clears the selection: with three entries, 3 becomes -1.
    setCurrentIndex(position >= 0 && position < count() ? position : -1);
    --programmatic_;
}

std::string ComboControl::GetLBText(int position) const {
    if (position < 0 || position >= count()) return {};
    const QByteArray bytes = itemData(position, kBytesRole).toByteArray();
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

void ComboControl::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ComboControl::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ComboControl::dropEvent(QDropEvent* event) { event->acceptProposedAction(); }

}  // namespace winsys::qt
