// Runs the backend's tests inside a QApplication on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>

#include "tests/support/test_screens.h"
#include "ui/winsys/qt/application.h"

int main(int argc, char** argv) {
    // Qt picks its platform while constructing QApplication, so this must come first; a platform
    // already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    testing_support::UseTestScreens();
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("pelumo"));
    winsys::qt::SetUpApplication();
    testing::InitGoogleTest(&argc, argv);
    // The child of a death test re-executes the program instead of carrying on in a fork.
    testing::GTEST_FLAG(death_test_style) = "threadsafe";
    return RUN_ALL_TESTS();
}
