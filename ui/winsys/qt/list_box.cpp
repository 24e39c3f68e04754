#include "ui/winsys/qt/list_box.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QtMath>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ui/winsys/qt/dialog_window.h"
#include "ui/winsys/qt/list_accessible.h"
#include "ui/winsys/qt/sjis.h"
#include "ui/winsys/qt/surface.h"

namespace winsys::qt {
namespace {

// A list box reports a selection made by the user with notification 1,
// the same code as a combo box.
constexpr int kSelChange = CBN_SELCHANGE;

bool WholeDevicePixels(qreal logical, qreal ratio) {
    const qreal device = logical * ratio;
    return std::abs(device - std::round(device)) < 1e-6;
}

}  // namespace

OwnerDrawList::OwnerDrawList(QWidget* parent, Dialog& dialog, int control_id, bool notify)
    : QAbstractScrollArea(parent), dialog_(dialog), id_(control_id), notify_(notify) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalScrollBar()->setSingleStep(1);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    font_ = font();
    UpdateItemHeight();
    UpdateScrollRange();
    InstallListAccessibility();
}

void OwnerDrawList::UseFont(const QFont& font, int text_top) {
    font_ = font;
    setFont(font);
    text_top_ = std::max(0, text_top);
    UpdateItemHeight();
    UpdateScrollRange();
    InvalidateAll();
}

void OwnerDrawList::UpdateItemHeight() {
    // A line of the font (ascent and descent) with the room above it that
    // the items leave, and as much below.
    const int line = QFontMetrics(font_, this).height();
    int height = std::max(1, line + 2 * text_top_);
    // Rows that begin on whole device pixels, so that scrolling moves whole
    // rows of the image; at a ratio that allows none nearby, scrolling draws
    // afresh instead.
    const qreal ratio = devicePixelRatioF();
    for (int extra = 0; extra < 8; ++extra) {
        if (WholeDevicePixels(height + extra, ratio)) {
            height += extra;
            break;
        }
    }
    item_height_ = height;
}

bool OwnerDrawList::ImageFits() const {
    return area_ == viewport()->size() && image_.devicePixelRatio() == devicePixelRatioF();
}

int OwnerDrawList::VisibleHeight() const { return image_.isNull() ? contentsRect().height() : area_.height(); }

int OwnerDrawList::FullyVisible() const { return std::max(1, VisibleHeight() / ItemHeight()); }

Rect OwnerDrawList::ItemRect(int index) const {
    const int h = ItemHeight();
    const int width = image_.isNull() ? viewport()->width() : area_.width();
    const int top = (index - top_) * h;
    return {0, top, width, top + h};
}

bool OwnerDrawList::Shown(int index) const {
    return index >= top_ && index < count_ && (index - top_) * ItemHeight() < VisibleHeight();
}

uint32_t OwnerDrawList::StateOf(int index) const {
    uint32_t state = 0;
    if (index == selection_) state |= ODS_SELECTED;
    if (focused_ && index == caret_) state |= ODS_FOCUS;
    return state;
}

// ------------------------------------------------------------ contents

void OwnerDrawList::ResetContent() {
    count_ = 0;
    selection_ = -1;
    caret_ = 0;
    UpdateScrollRange();
    top_ = 0;
    InvalidateAll();
    DescribeEmpty();
    AnnounceReset(this);
}

void OwnerDrawList::SetEmptyText(std::string_view text) {
    const QString unicode = ToUnicode(text);
    if (unicode == empty_text_) return;
    empty_text_ = unicode;
    empty_bytes_ = text;
    if (count_ == 0) Expose(ToQRect(ItemRect(0)));
    DescribeEmpty();
}

void OwnerDrawList::DescribeEmpty() { setAccessibleDescription(count_ == 0 ? empty_text_ : QString()); }

int OwnerDrawList::AddString() {
    const int index = count_++;
    if (index == 0) DescribeEmpty();
    // The scroll bar learns the new count once, when it is next needed or
    // on the next turn of the event loop: a refill of many rows then makes
    // one range update instead of one (and the events it queues) per row.
    range_stale_ = true;
    if (Shown(index)) Expose(ToQRect(ItemRect(index)));
    RequestFlush();
    return index;
}

// The same as `count` AddString calls, with the rows that come into view
// exposed at once instead of one by one: a refill of a long list costs
// nothing per row.
void OwnerDrawList::AddStrings(int count) {
    if (count <= 0) return;
    const int first = count_;
    count_ += count;
    if (first == 0) DescribeEmpty();
    range_stale_ = true;
    if (Shown(first)) {
        const QRect from = ToQRect(ItemRect(first));
        Expose(QRect(from.left(), from.top(), from.width(), Area().bottom() + 1 - from.top()));
    }
    RequestFlush();
}

void OwnerDrawList::SetCurSel(int position) { Select(position); }

void OwnerDrawList::Select(int position) {
    const int target = position >= 0 && position < count_ ? position : -1;
    if (target == selection_) {
        EnsureVisible(target);
        return;
    }
    const int old = selection_;
    const bool caret_moves = target >= 0 && target != caret_;
    const int old_caret = caret_;
    if (caret_moves) {
        caret_ = target;
        if (focused_) Toggle(old_caret, ODA_FOCUS);
    }
    selection_ = target;
    if (old >= 0) Toggle(old, ODA_SELECT);
    if (target >= 0) Toggle(target, ODA_SELECT);
    if (caret_moves && focused_) Toggle(caret_, ODA_FOCUS);
    EnsureVisible(target);
    AnnounceSelection(this, old, target);
}

void OwnerDrawList::SelectByUser(int position) {
    if (position < 0 || position >= count_ || position == selection_) {
        EnsureVisible(position);
        return;
    }
    Select(position);
    if (notify_) dialog_.DispatchNotify(id_, kSelChange);
}

// ------------------------------------------------------------ scrolling

void OwnerDrawList::SyncScrollRange() {
    if (range_stale_) UpdateScrollRange();
}

void OwnerDrawList::UpdateScrollRange() {
    range_stale_ = false;
    const int visible = FullyVisible();
    QScrollBar* bar = verticalScrollBar();
    bar->setPageStep(visible);
    bar->setRange(0, std::max(0, count_ - visible));
}

void OwnerDrawList::SetTopIndex(int index) {
    SyncScrollRange();
    verticalScrollBar()->setValue(index);
}

void OwnerDrawList::EnsureVisible(int index) {
    if (index < 0 || index >= count_) return;
    SyncScrollRange();
    const int visible = FullyVisible();
    if (index < top_) {
        SetTopIndex(index);
    } else if (index >= top_ + visible) {
        SetTopIndex(index - visible + 1);
    }
}

void OwnerDrawList::scrollContentsBy(int, int) {
    const int new_top = verticalScrollBar()->value();
    const int delta = new_top - top_;
    top_ = new_top;
    if (delta == 0 || image_.isNull()) return;
    const int pixels = delta * ItemHeight();
    const int height = area_.height();
    const qreal ratio = image_.devicePixelRatio();
    if (std::abs(pixels) >= height || !WholeDevicePixels(pixels, ratio)) {
        dirty_ = QRegion(Area());
    } else {
        // Move what is drawn, then expose the strip that scrolled in.
        const int device = static_cast<int>(std::lround(std::abs(pixels) * ratio));
        const qsizetype line = image_.bytesPerLine();
        uchar* bits = image_.bits();
        const qsizetype moved = static_cast<qsizetype>(image_.height() - device) * line;
        if (pixels > 0) {
            std::memmove(bits, bits + device * line, static_cast<size_t>(moved));
        } else {
            std::memmove(bits + device * line, bits, static_cast<size_t>(moved));
        }
        const int rows = height - std::abs(pixels);
        dirty_.translate(0, -pixels);
        dirty_ &= QRegion(Area());
        dirty_ += pixels > 0 ? QRect(0, rows, area_.width(), height - rows) : QRect(0, 0, area_.width(), -pixels);
    }
    viewport()->update();
    RequestFlush();
}

// ------------------------------------------------------------ drawing

void OwnerDrawList::InvalidateAll() {
    if (image_.isNull()) return;  // drawn whole once the image exists
    dirty_ = QRegion(Area());
    RequestFlush();
}

void OwnerDrawList::Expose(const QRect& area) {
    if (image_.isNull()) return;
    dirty_ += area & Area();
    RequestFlush();
}

void OwnerDrawList::RequestFlush() {
    if (flush_posted_) return;
    flush_posted_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            flush_posted_ = false;
            Flush();
        },
        Qt::QueuedConnection);
}

void OwnerDrawList::Flush() {
    SyncScrollRange();
    // A message box opened while an item is drawn runs events; the items
    // exposed meanwhile wait for this pass to end.
    if (flushing_) return;
    if (!isVisible() || dialog_.window() == nullptr || image_.isNull() || dirty_.isEmpty()) return;
    flushing_ = true;
    const QRegion region = dirty_;
    dirty_ = QRegion();
    const int h = ItemHeight();
    // One repaint: the dialog may read the items in one pass, top to bottom.
    dialog_.DispatchDrawItemsBegin(id_);
    for (int slot = 0; slot * h < area_.height(); ++slot) {
        const QRect area(0, slot * h, area_.width(), h);
        if (!region.intersects(area)) continue;
        DrawWhole(top_ + slot, area);
    }
    dialog_.DispatchDrawItemsEnd(id_);
    flushing_ = false;
    viewport()->update(region.boundingRect());
    if (!dirty_.isEmpty()) RequestFlush();
}

void OwnerDrawList::DrawWhole(int index, const QRect& slot) {
    ImageSurface surface(image_, font_, palette().color(QPalette::Base), palette().color(QPalette::Text));
    // The background is erased first, as a paint pass does.
    const Rect r{slot.left(), slot.top(), slot.left() + slot.width(), slot.top() + slot.height()};
    surface.FillRect(r);
    if (index == 0 && count_ == 0 && !empty_text_.isEmpty()) {
        // The hint of an empty list, fainter than an item's text, on the
        // first row where an item's text would stand.
        const QColor base = palette().color(QPalette::Base);
        ImageSurface hint(image_, font_, base, FaintColor(palette().color(QPalette::Text), base));
        const Rect line{r.left + 2 * text_top_, r.top + text_top_, r.right - 2 * text_top_, r.bottom};
        hint.DrawText(empty_bytes_, line, DT_SINGLELINE | DT_END_ELLIPSIS);
    }
    if (index >= count_) return;
    DrawItem item{index, ODA_DRAWENTIRE, StateOf(index), &surface, r};
    dialog_.DispatchDrawItem(id_, &item);
}

void OwnerDrawList::DrawItemOn(int index, Surface& surface) {
    if (index < 0 || index >= count_ || dialog_.window() == nullptr) return;
    DrawItem item{index, ODA_DRAWENTIRE, StateOf(index), &surface, ItemRect(index)};
    // One item drawn on its own is a repaint of one item: what the dialog
    // leaves for the end of a repaint comes after it.
    dialog_.DispatchDrawItemsBegin(id_);
    dialog_.DispatchDrawItem(id_, &item);
    dialog_.DispatchDrawItemsEnd(id_);
}

void OwnerDrawList::Toggle(int index, uint32_t action) {
    if (image_.isNull() || !isVisible() || !Shown(index)) return;
    const Rect r = ItemRect(index);
    const QRect area = ToQRect(r);
    // An item waiting to be drawn whole will show its state then.
    if (dirty_.intersects(area)) return;
    ImageSurface surface(image_, font_, palette().color(QPalette::Base), palette().color(QPalette::Text));
    DrawItem item{index, action, StateOf(index), &surface, r};
    dialog_.DispatchDrawItem(id_, &item);
    viewport()->update(area);
}

void OwnerDrawList::RebuildImage() {
    const QSize size = viewport()->size();
    area_ = size;
    UpdateItemHeight();
    if (size.isEmpty()) {
        image_ = QImage();
        dirty_ = QRegion();
        return;
    }
    const qreal ratio = devicePixelRatioF();
    image_ = QImage(qCeil(size.width() * ratio), qCeil(size.height() * ratio), QImage::Format_RGB32);
    image_.setDevicePixelRatio(ratio);
    // Text in the image has the size it has on the screen.
    image_.setDotsPerMeterX(qRound(logicalDpiX() / 0.0254));
    image_.setDotsPerMeterY(qRound(logicalDpiY() / 0.0254));
    image_.fill(palette().color(QPalette::Base));
    dirty_ = QRegion(Area());
    RequestFlush();
}

// ------------------------------------------------------------ events

void OwnerDrawList::paintEvent(QPaintEvent* event) {
    // A window moved to a screen of another pixel ratio is drawn afresh.
    if (!image_.isNull() && !ImageFits()) {
        RebuildImage();
        UpdateScrollRange();
    }
    QPainter painter(viewport());
    if (image_.isNull()) {
        painter.fillRect(event->rect(), palette().color(QPalette::Base));
        return;
    }
    // The source is in the image's device pixels.
    const QRect r = event->rect();
    const qreal ratio = image_.devicePixelRatio();
    painter.drawImage(QRectF(r), image_, QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio));
    if (auto* window = dynamic_cast<DialogWindow*>(dialog_.window())) window->NoteDrawn();
}

void OwnerDrawList::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    if (!ImageFits()) {
        RebuildImage();
        UpdateScrollRange();
    }
}

void OwnerDrawList::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    if (!ImageFits()) {
        RebuildImage();
        UpdateScrollRange();
    }
    InvalidateAll();
}

void OwnerDrawList::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        UpdateScrollRange();
        InvalidateAll();
    }
}

void OwnerDrawList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const int y = static_cast<int>(event->position().y());
    if (y >= 0) {
        const int index = top_ + y / ItemHeight();
        if (index < count_) SelectByUser(index);
    }
    event->accept();
}

int OwnerDrawList::ItemAt(int y) const {
    if (y < 0) return -1;
    const int index = top_ + y / ItemHeight();
    return index < count_ ? index : -1;
}

void OwnerDrawList::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseDoubleClickEvent(event);
        return;
    }
    // The press before has selected the item; a double click on the room
    // below the items does nothing.
    const int index = ItemAt(static_cast<int>(event->position().y()));
    if (index >= 0) {
        SelectByUser(index);
        if (notify_) dialog_.DispatchNotify(id_, LBN_DBLCLK);
    }
    event->accept();
}

bool OwnerDrawList::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QAbstractScrollArea::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const int index = ItemAt(help->pos().y());
    std::string tip;
    if (index < 0 || dialog_.window() == nullptr || !dialog_.DispatchGetItemTip(id_, index, &tip) || tip.empty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    QString text = ToUnicode(tip);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Plain text, whatever it holds (a title such as "<b>" shows as typed),
    // each line of it on one line of the tip.
    const QString html = QStringLiteral("<p style='white-space:nowrap'>%1</p>")
                             .arg(text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>")));
    QToolTip::showText(help->globalPos(), html, viewport(),
                       ToQRect(ItemRect(index)));
    return true;
}

void OwnerDrawList::keyPressEvent(QKeyEvent* event) {
    if (count_ == 0) {
        event->ignore();
        return;
    }
    const int current = selection_ >= 0 ? selection_ : caret_;
    const int page = FullyVisible();
    int target;
    switch (event->key()) {
        case Qt::Key_Up: target = selection_ < 0 ? current : current - 1; break;
        case Qt::Key_Down: target = selection_ < 0 ? current : current + 1; break;
        case Qt::Key_PageUp: target = current - (page > 1 ? page - 1 : 1); break;
        case Qt::Key_PageDown: target = current + (page > 1 ? page - 1 : 1); break;
        case Qt::Key_Home: target = 0; break;
        case Qt::Key_End: target = count_ - 1; break;
        default: event->ignore(); return;
    }
    SelectByUser(std::clamp(target, 0, count_ - 1));
    event->accept();
}

void OwnerDrawList::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    if (focused_) return;
    focused_ = true;
    Toggle(caret_, ODA_FOCUS);
    AnnounceFocus(this);
}

void OwnerDrawList::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    if (!focused_) return;
    focused_ = false;
    Toggle(caret_, ODA_FOCUS);
}

}  // namespace winsys::qt
