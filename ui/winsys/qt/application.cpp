#include "ui/winsys/qt/application.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "ui/winsys/qt/dialog_window.h"
#include "ui/winsys/qt/fonts.h"
#include "ui/winsys/qt/single_instance.h"
#include "ui/winsys/qt/wayland_activation.h"

namespace winsys::qt {

void SetUpApplication() {
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setFont(DefaultDialogFont());
    // The program speaks Japanese whatever the locale, and so do Qt's menus.
    auto* translator = new QTranslator(qApp);
    if (translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

bool RaiseMainWindow(const RaiseRequest& request) {
    DialogWindow* window = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* dialog = dynamic_cast<DialogWindow*>(widget);
        if (dialog != nullptr && dialog->parentWidget() == nullptr && !dialog->Ended() && dialog->isVisible()) {
            window = dialog;
            break;
        }
    }
    if (window == nullptr) return false;
    if (window->isMinimized()) window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->raise();
    QWidget* top = QApplication::activeModalWidget();
    if (top == nullptr) top = window;
    if (top != window) top->raise();
    if (OnWayland()) {
        // Only the compositor raises a window: the token the later start
        // was launched with lets it (a launcher may give it as the startup
        // id); without one, the window asks for attention.
        const std::string& token =
            !request.activation_token.empty() ? request.activation_token : request.startup_id;
        ActivateOnWayland(top->windowHandle(), token);
        return true;
    }
    top->activateWindow();
    return true;
}

}  // namespace winsys::qt
