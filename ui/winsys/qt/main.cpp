// The program's entry point: starts Qt and runs the application object.
#include <QApplication>
#include <QFileInfo>

#include "ui/winsys/qt/application.h"
#include "ui/winsys/winsys.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The caption of application alerts: the executable's name.
    QApplication::setApplicationName(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    winsys::qt::SetUpApplication();
    if (winsys::App* app = winsys::GetApp()) app->InitInstance();
    return 0;
}
