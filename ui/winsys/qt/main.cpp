// The program's entry point: makes sure that no other running program has
// the application's data file open, starts Qt and runs the application
// object.
#include <QApplication>
#include <QFileInfo>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ui/winsys/qt/application.h"
#include "ui/winsys/qt/clipboard_exit.h"
#include "ui/winsys/qt/session_bus.h"
#include "ui/winsys/qt/single_instance.h"
#include "ui/winsys/winsys.h"

namespace {

std::string Environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

}  // namespace

int main(int argc, char** argv) {
    winsys::App* app = winsys::GetApp();
    winsys::qt::SingleInstance instance;
    if (app != nullptr && app->DataFile() != nullptr) {
        // Read before Qt starts, which takes the startup id for itself.
        const winsys::qt::RaiseRequest request{Environment("XDG_ACTIVATION_TOKEN"), Environment("DESKTOP_STARTUP_ID")};
        std::string message;
        switch (instance.Claim(app->DataFile(), request, &message)) {
            case winsys::qt::SingleInstance::Start::Handed:
                return 0;
            case winsys::qt::SingleInstance::Start::NoAnswer:
                std::fprintf(stderr, "%s: %s\n", argv[0], message.c_str());
                return 1;
            case winsys::qt::SingleInstance::Start::Alone:
                std::fprintf(stderr, "%s: %s\n", argv[0], message.c_str());
                break;
            case winsys::qt::SingleInstance::Start::First:
                break;
        }
    }

    winsys::qt::UseNoBusOfOurOwn();
    QApplication application(argc, argv);
    // The caption of application alerts: the executable's name.
    QApplication::setApplicationName(QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName());
    winsys::qt::SetUpApplication();
    instance.Serve(winsys::qt::RaiseMainWindow);
    if (app != nullptr) app->InitInstance();
    instance.Close();
    // Copied text outlives the program: see clipboard_exit.h.
    winsys::qt::KeepClipboardAtExit(winsys::qt::Ending::Normal);
    return 0;
}
