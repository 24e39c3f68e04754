// The Qt 6 Widgets implementation of the window system.
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <cstdlib>
#include <cstring>

#include "ui/winsys/qt/clipboard_exit.h"
#include "ui/winsys/qt/dialog_window.h"
#include "ui/winsys/qt/icons.h"
#include "ui/winsys/qt/sjis.h"
#include "ui/winsys/winsys.h"

namespace winsys {
namespace qt {
namespace {

// Finds the widget that is to own a message box or a nested dialog. The result is null when there
// is no dialog, when the dialog is not in its modal run (its window is null before and after), or
// when its window is not a DialogWindow; callers must accept null.
QWidget* WindowOf(Dialog* dialog) {
    if (dialog == nullptr || dialog->window() == nullptr) return nullptr;
    return dynamic_cast<DialogWindow*>(dialog->window());
}

// The message boxes of this backend all end here. The result is IDCANCEL only if a Cancel button
// exists and was the one clicked; a box with OK alone gives IDOK however it is closed.
int ShowMessage(QWidget* owner, const QString& caption, const QString& text, Buttons buttons,
                const QString& detail = {}, bool cancel_by_default = false) {
    QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::NoButton, owner);
    // Without this Qt guesses the format, and a message containing tags could be shown as rich
    // text.
    box.setTextFormat(Qt::PlainText);
    if (!detail.isEmpty()) {
        // Qt creates the informative label in this call, so the lookup by object name has to come
        // after it.
        box.setInformativeText(detail);
        // The detail names a file, which may hold anything; it is never
        // taken for markup.
        if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
            label->setTextFormat(Qt::PlainText);
    }
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    QPushButton* cancel = nullptr;
    if (buttons == Buttons::OkCancel) cancel = box.addButton(QString::fromUtf8("キャンセル"), QMessageBox::RejectRole);
    // A box without Cancel keeps OK as its default, even when cancel_by_default is set.
    box.setDefaultButton(cancel_by_default && cancel != nullptr ? cancel : ok);
    // Escape and the close box count as this button: Cancel where there is one, otherwise OK.
    box.setEscapeButton(cancel != nullptr ? cancel : ok);
    box.exec();
    return cancel != nullptr && box.clickedButton() == cancel ? IDCANCEL : IDOK;
}

class QtWindowSystem final : public WindowSystem {
public:
    int RunModal(Dialog& dialog, Dialog* parent) override {
        // The window lives on the stack for just this run, so nothing may keep a pointer to it
        // after Run returns.
        DialogWindow window(dialog, WindowOf(parent));
        return window.Run();
    }

    int AppAlert(std::string_view text) override {
        return ShowMessage(QApplication::activeModalWidget(), QCoreApplication::applicationName(), ToUnicode(text),
                           Buttons::Ok);
    }

    int AppAlert(std::string_view text, std::string_view path, std::string_view detail) override {
        // The path is in the file system's encoding, so it must not pass through ToUnicode, which
        // is for the Shift_JIS texts.
        const QString file = QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
        return ShowMessage(QApplication::activeModalWidget(), QCoreApplication::applicationName(), ToUnicode(text),
                           Buttons::Ok, file + QStringLiteral("\n\n") + ToUnicode(detail));
    }

    int MessageBox(Dialog* owner, std::string_view text, std::string_view caption, Buttons buttons) override {
        QWidget* window = WindowOf(owner);
        // With no running owner, the box goes above the modal window in front, if any.
        if (window == nullptr) window = QApplication::activeModalWidget();
        return ShowMessage(window, ToUnicode(caption), ToUnicode(text), buttons);
    }

    int Confirm(Dialog* owner, std::string_view text, std::string_view caption, std::string_view detail) override {
        QWidget* window = WindowOf(owner);
        if (window == nullptr) window = QApplication::activeModalWidget();
        // The final true makes Cancel the default, so pressing Enter straight away returns
        // IDCANCEL.
        return ShowMessage(window, ToUnicode(caption), ToUnicode(text), Buttons::OkCancel, ToUnicode(detail), true);
    }

    int MessageBox(Dialog* owner, std::string_view text, std::string_view caption, std::string_view detail) override {
        QWidget* window = WindowOf(owner);
        if (window == nullptr) window = QApplication::activeModalWidget();
        return ShowMessage(window, ToUnicode(caption), ToUnicode(text), Buttons::Ok, ToUnicode(detail));
    }

    // An unknown number becomes Icon{}, whose id 0 tests as false.
    Icon LoadIcon(int resource_id) override { return HasIcon(resource_id) ? Icon{resource_id} : Icon{}; }
    int IconWidth() const override { return kIconSize; }
    int IconHeight() const override { return kIconSize; }

    bool OpenClipboard(Dialog*) override {
        // A second open fails until CloseClipboard; the flag enforces the order open, empty or
        // set, close within this program only.
        if (open_ || QGuiApplication::clipboard() == nullptr) return false;
        open_ = true;
        return true;
    }

    bool EmptyClipboard() override {
        if (!open_) return false;
        QGuiApplication::clipboard()->clear(QClipboard::Clipboard);
        return true;
    }

    // Every failure returns before GlobalFree, so the block is still the caller's then.
    bool SetClipboardText(MemoryBlock* block) override {
        if (!open_ || block == nullptr) return false;
        const char* bytes = GlobalLock(block);
        if (bytes == nullptr) return false;
        const size_t size = GlobalSize(block);
        const void* zero = std::memchr(bytes, '\0', size);
        // A block of 8 bytes holding "abc" and zeros gives length 3; a block without a zero is
        // taken whole, so the read never passes its end.
        const size_t length = zero != nullptr ? static_cast<size_t>(static_cast<const char*>(zero) - bytes) : size;
        QString text = ToUnicode(std::string_view(bytes, length));
        // The text is already converted into a QString, so the bytes are no longer needed.
        GlobalUnlock(block);
        // Other programs here expect line feeds alone.
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
        // The clipboard took the text: the block was handed over with it.
        GlobalFree(block);
        return true;
    }

    bool CloseClipboard() override {
        if (!open_) return false;
        open_ = false;
        return true;
    }

    [[noreturn]] void ExitProcess(int code) override {
        // Qt is not torn down here, so no clipboard manager is handed the
        // text; a keeper takes it whether or not one is present.
        KeepClipboardAtExit(Ending::Immediate);
        // Runs no static destructors or atexit handlers, so whatever must outlive the process has
        // to be arranged before this call.
        std::_Exit(code);
    }

private:
    // True between a successful OpenClipboard and CloseClipboard.
    bool open_ = false;
};

}  // namespace
}  // namespace qt

WindowSystem& system() {
    // Built on the first call and shared by all dialogs, so the clipboard's open state is common
    // to them.
    static qt::QtWindowSystem instance;
    return instance;
}

}  // namespace winsys
