// Three offscreen screens side by side (tests/support/screens.json), at
// device pixel ratios 1 (the primary one), 1.5 and 2, so that one test run
// can show windows at each ratio. Header only: the Qt test programs include
// it; PELUMO_TEST_SCREENS is the configuration file's path.
#ifndef PELUMO_TESTS_SUPPORT_TEST_SCREENS_H
#define PELUMO_TESTS_SUPPORT_TEST_SCREENS_H

#include <QByteArray>
#include <QGuiApplication>
#include <QScreen>
#include <QtGlobal>

namespace testing_support {

// Call before the application object is made. Changes nothing unless the
// tests run on the offscreen platform.
inline void UseTestScreens() {
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && platform != "offscreen") return;
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" PELUMO_TEST_SCREENS);
    qputenv("QT_SCREEN_SCALE_FACTORS", "one=1;onehalf=1.5;two=2");
}

// The screen with this device pixel ratio, null when there is none.
inline QScreen* ScreenWithRatio(qreal ratio) {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (qFuzzyCompare(screen->devicePixelRatio(), ratio)) return screen;
    }
    return nullptr;
}

}  // namespace testing_support

#endif
