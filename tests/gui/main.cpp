// The dialogs need a running QApplication; the tests run inside its event
// loop through the modal runs they start.
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

#include "tests/support/test_screens.h"

int main(int argc, char** argv) {
    // No desktop is needed: the widgets work the same without a screen.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    testing_support::UseTestScreens();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
