// An owner-drawn list of fixed-height items, painted the way a classic
// window system paints one: the list keeps its own image of what is drawn;
// an item is drawn whole only when it is exposed (shown, added, scrolled
// into view); a change of selection or focus only asks the dialog to toggle
// the affected items (ODA_SELECT, ODA_FOCUS); scrolling moves the pixels
// already drawn and exposes only the items that come into view. The paint
// event only copies the image to the screen. The image has the screen's
// device pixel ratio, so that text in it is as sharp as in the labels.
#ifndef PELUMO_UI_WINSYS_QT_LIST_BOX_H
#define PELUMO_UI_WINSYS_QT_LIST_BOX_H

#include <QAbstractScrollArea>
#include <QFont>
#include <QImage>
#include <QRegion>

#include "ui/winsys/winsys.h"

namespace winsys::qt {

class OwnerDrawList final : public QAbstractScrollArea, public ListBox {
public:
    // Items are painted by `dialog`'s DispatchDrawItem under `control_id`;
    // `notify` reports the user's selection changes to the dialog.
    OwnerDrawList(QWidget* parent, Dialog& dialog, int control_id, bool notify);

    void ResetContent() override;
    int AddString() override;
    void AddStrings(int count) override;
    int GetCount() const override { return count_; }
    int GetCurSel() const override { return selection_; }
    void SetCurSel(int position) override;
    void SetEmptyText(std::string_view text) override;
    const QString& EmptyText() const { return empty_text_; }

    // Draws the items with `font`, whatever the application's font is, and
    // makes them tall enough for a line of it drawn `text_top` pixels below
    // an item's top, with as much room below the line.
    void UseFont(const QFont& font, int text_top);
    const QFont& ItemFont() const { return font_; }

    int ItemHeight() const { return item_height_; }
    int TopIndex() const { return top_; }
    void SetTopIndex(int index);
    Rect ItemRect(int index) const;  // in the list's client (viewport) pixels

    // The item that shows the focus frame while the list has the focus.
    int Caret() const { return caret_; }
    bool Focused() const { return focused_; }
    // Asks the dialog to draw item `index` whole on `surface`, as a paint
    // does, leaving the list's image alone; nothing when the item or the
    // dialog's window is gone.
    void DrawItemOn(int index, Surface& surface);

    // Exposes the whole client area, as when the list is first shown.
    void InvalidateAll();
    // Draws what is exposed now instead of on the next turn of the event loop.
    void Flush();
    // What is drawn, in device pixels: its size is the client area's times
    // the device pixel ratio.
    const QImage& Image() const { return image_; }
    // Whether every item the list shows is drawn in its image, so that the
    // next paint puts the whole list on the screen.
    bool Drawn() const { return !image_.isNull() && dirty_.isEmpty(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    QRect Area() const { return QRect(QPoint(0, 0), area_); }  // the image's, in the list's pixels
    bool ImageFits() const;
    void UpdateItemHeight();
    int VisibleHeight() const;
    int FullyVisible() const;  // items that fit whole, at least 1
    bool Shown(int index) const;
    uint32_t StateOf(int index) const;
    void Expose(const QRect& area);
    void RequestFlush();
    void DrawWhole(int index, const QRect& slot);
    void Toggle(int index, uint32_t action);
    void UpdateScrollRange();
    void SyncScrollRange();  // UpdateScrollRange when rows were added since
    void EnsureVisible(int index);
    void RebuildImage();
    void Select(int position);
    void SelectByUser(int position);
    int ItemAt(int y) const;  // the item at `y` in the viewport, -1 for none
    void DescribeEmpty();

    Dialog& dialog_;
    int id_;
    bool notify_;
    int count_ = 0;
    int selection_ = -1;
    int caret_ = 0;  // the item that shows the focus frame while focused
    int top_ = 0;
    bool focused_ = false;
    QFont font_;
    int text_top_ = 0;
    int item_height_ = 1;
    QImage image_;
    QSize area_;
    QRegion dirty_;  // exposed, not yet drawn
    bool range_stale_ = false;  // rows added since the scroll bar's last range
    bool flush_posted_ = false;
    bool flushing_ = false;
    QString empty_text_;
    std::string empty_bytes_;  // the same in Shift_JIS, as it is drawn
};

}  // namespace winsys::qt

#endif
