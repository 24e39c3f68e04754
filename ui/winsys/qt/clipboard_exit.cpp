#include "ui/winsys/qt/clipboard_exit.h"

#include <QClipboard>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QString>
#include <QThread>
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <cstdlib>

#include "clipkeep/clipkeep.h"

namespace winsys::qt {
namespace {

// On X11: whether a clipboard manager owns the CLIPBOARD_MANAGER selection.
bool ClipboardManagerPresent() {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr) return false;
    xcb_connection_t* connection = x11->connection();
    static const char kName[] = "CLIPBOARD_MANAGER";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof kName - 1, kName), nullptr);
    if (atom == nullptr) return false;
    const xcb_atom_t manager = atom->atom;
    std::free(atom);
    if (manager == XCB_ATOM_NONE) return false;
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, manager), nullptr);
    if (owner == nullptr) return false;
    const bool present = owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    return present;
}

}  // namespace

void KeepClipboardAtExit(Ending ending) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr || !clipboard->ownsClipboard()) return;
    const QString text = clipboard->text(QClipboard::Clipboard);
    if (text.isEmpty()) return;
    if (ending == Ending::Normal && ClipboardManagerPresent()) return;
    if (!clipkeep::keep_clipboard_text(text.toStdString())) return;
    if (ending != Ending::Normal) return;
    // The keeper has taken the clipboard; wait until the display server has
    // told Qt so, so that no moment passes in which nobody serves the text.
    const QDeadlineTimer deadline(1000);
    while (clipboard->ownsClipboard() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
}

}  // namespace winsys::qt
