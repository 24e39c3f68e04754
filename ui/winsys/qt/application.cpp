#include "ui/winsys/qt/application.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "ui/winsys/qt/fonts.h"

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

}  // namespace winsys::qt
