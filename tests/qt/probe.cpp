/*
 * Logs a dialog's callbacks in public vectors and counters and drives the dialog from a queued
 * script. OK, Cancel and system commands are logged first and then passed to the base class, so a
 * logged dialog still closes as usual. The drawing callbacks share in_pass and passes_begun, which
 * tie a draw to its repaint. RunModal queues the script before it enters DoModal; the script sends
 * input with Key or Type, calls Settle to let it take effect, and the test then reads the logs.
 */
#include "tests/qt/probe.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "ui/winsys/qt/sjis.h"

namespace probe {

void ProbeDialog::OnOK() {
    commands.push_back(winsys::IDOK);
    Dialog::OnOK();
}

void ProbeDialog::OnCancel() {
    commands.push_back(winsys::IDCANCEL);
    Dialog::OnCancel();
}

bool ProbeDialog::PreTranslateMessage(const winsys::Message& message) {
    // Logged before the decision, so consumed arrow presses are in the list as well.
    keys.push_back(message);
    return consume_arrows && message.message == winsys::WM_KEYDOWN &&
           (message.key == winsys::VK_UP || message.key == winsys::VK_DOWN);
}

void ProbeDialog::OnSysCommand(uint32_t id, intptr_t param) {
    syscommands.push_back(id);
    Dialog::OnSysCommand(id, param);
}

void ProbeDialog::OnDrawItemsBegin(int) {
    EXPECT_FALSE(in_pass) << "a repaint began inside another";
    in_pass = true;
    ++passes_begun;
}

void ProbeDialog::OnDrawItemsEnd(int) {
    EXPECT_TRUE(in_pass) << "a repaint ended that had not begun";
    in_pass = false;
    ++passes_ended;
}

void ProbeDialog::OnDrawItem(int control_id, winsys::DrawItem* item) {
    // OnDrawItemsBegin has already raised the counter, so a draw in the second repaint is stored
    // with pass 2.
    draws.push_back(
        {control_id, item->itemID, item->itemAction, item->itemState, item->rcItem, in_pass ? passes_begun : 0});
    // Painted the way the program paints its word list.
    if (item->itemAction & winsys::ODA_DRAWENTIRE) {
        item->hDC->FillRect(item->rcItem);
        if (item_text) {
            const winsys::Rect& r = item->rcItem;
            // Only left, top and right of the mapped column are used; the text reaches down to the
            // item's own bottom.
            const winsys::Rect column = window()->MapDesignRect({5, 3, 80, 0});
            item->hDC->DrawText(item_text(item->itemID),
                                {r.left + column.left, r.top + column.top, r.left + column.right, r.bottom},
                                winsys::DT_SINGLELINE | winsys::DT_END_ELLIPSIS);
        }
        if (item->itemState & winsys::ODS_SELECTED) item->hDC->InvertRect(item->rcItem);
        if (item->itemState & winsys::ODS_FOCUS) item->hDC->DrawFocusRect(item->rcItem);
    } else {
        // The item is already on the image here, and both operations undo themselves when
        // repeated. One call therefore serves for gaining and for losing the state: inverting a
        // selected item makes it plain again.
        if (item->itemAction & winsys::ODA_SELECT) item->hDC->InvertRect(item->rcItem);
        if (item->itemAction & winsys::ODA_FOCUS) item->hDC->DrawFocusRect(item->rcItem);
    }
}

int ProbeDialog::CountDraws(uint32_t action) const {
    int n = 0;
    for (const DrawCall& call : draws) n += (call.action & action) ? 1 : 0;
    return n;
}

std::span<const winsys::CommandEntry> ProbeDialog::CommandTable() const {
    // Static because the returned span only points at the entries.
    static const winsys::CommandEntry table[] = {
        winsys::OnClicked(3, &ProbeDialog::OnButton3),
        winsys::OnClicked(4, &ProbeDialog::OnButton4),
        winsys::OnClicked(9, &ProbeDialog::OnButton9),
        winsys::OnSelChange(1010, &ProbeDialog::OnSelChange1010),
    };
    return table;
}

winsys::qt::DialogWindow* WindowOf(const winsys::Dialog& dialog) {
    return dynamic_cast<winsys::qt::DialogWindow*>(dialog.window());
}

int RunModal(winsys::Dialog& dialog, const std::function<void(winsys::qt::DialogWindow&)>& script) {
    // The guard drops the timer when the dialog never reaches its loop.
    QObject guard;
    // A zero timer fires once an event loop runs, which is the one inside DoModal.
    QTimer::singleShot(0, &guard, [&] {
        winsys::qt::DialogWindow* window = WindowOf(dialog);
        if (window == nullptr) return;
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window, 5000));
        Settle();
        script(*window);
        // A script that ended the dialog itself keeps its own result.
        if (!window->Ended()) dialog.EndDialog(kLeftOpen);
    });
    return dialog.DoModal();
}

void Key(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    // The handle is taken from the top-level window, as a child widget normally has none.
    QWindow* handle = window->window()->windowHandle();
    ASSERT_NE(handle, nullptr);
    QTest::keyClick(handle, key, modifiers);
}

void Type(QWidget* widget, const QString& text) {
    // Split by code point, not by UTF-16 unit, so a character stored as a surrogate pair is still
    // one key press.
    for (uint code_point : text.toUcs4()) {
        const char32_t c = code_point;
        const QString one = QString::fromUcs4(&c, 1);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, one);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, one);
        QApplication::sendEvent(widget, &release);
    }
}

void Settle() {
    // Handling one event can post another, so a single round might leave work behind; the fixed
    // count keeps this from looping forever.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

std::string Sjis(const QString& text) {
    return winsys::qt::Encode(text, cp932::Field::Body).bytes;
}

void PlaceOn(QWidget* window, QScreen* screen) {
    ASSERT_NE(screen, nullptr);
    // Asking for the id creates the native window; before that windowHandle() is null.
    window->winId();
    window->windowHandle()->setScreen(screen);
    window->move(screen->geometry().topLeft() + QPoint(20, 20));
}

std::pair<int, int> InkRows(const QImage& image, const QRect& area) {
    int first = -1, last = -1;
    // Clipping keeps pixel() inside the image; an area wholly outside it leaves no rows to scan.
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                if (first < 0) first = y;
                last = y;
                // One dark pixel settles the row. With ink in rows 4 to 9 the result is {4, 10}.
                break;
            }
        }
    }
    return first < 0 ? std::pair{0, 0} : std::pair{first, last + 1};
}

int FocusedId(const winsys::qt::DialogWindow& window) {
    const QWidget* focus = window.focusWidget();
    for (const auto& [id, widget] : window.Controls()) {
        if (widget == focus) return id;
    }
    return 0;
}

}  // namespace probe
