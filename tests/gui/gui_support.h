// Support for running the program's dialogs on real Qt widgets: driving a
// modal window from inside its own loop, finding controls, sending keys the
// way the window system delivers them, and building "pelumo.vek".
#ifndef PELUMO_TESTS_GUI_GUI_SUPPORT_H
#define PELUMO_TESTS_GUI_GUI_SUPPORT_H

#include <gtest/gtest.h>

#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/sjis_text.h"
#include "tests/support/temp_dir.h"
#include "ui/winsys/qt/dialog_window.h"
#include "ui/winsys/qt/list_box.h"

namespace gui {

// One thing to do with a modal window: `act` runs when a window captioned
// `caption` becomes the active modal window. Whatever may open another modal
// window or end this one (a click, a key) must go through Later(), so that
// it runs in the event loop and not inside the step.
struct Step {
    QString caption;
    std::function<void(QWidget* window)> act;
};

// Runs `run` (which shows modal windows and returns a result) while the
// steps act on the windows in order: a step fires on the first activation
// of a window with its caption after the previous step, once that window
// has the keyboard. When a step does not
// come within `timeout_ms`, or a step had a fatal failure, the test fails
// and every modal window is closed until `run` returns. Steps left over at
// the end fail the test. Returns what `run` returned.
int Drive(const std::function<int()>& run, std::vector<Step> steps, int timeout_ms = 15000);

// Runs `f` on the next turn of the event loop.
void Later(std::function<void()> f);

// The program dialog that `window` is, or null.
winsys::qt::DialogWindow* AsDialog(QWidget* window);

// A control of a dialog by id, as a widget of the given type; fails the test
// and returns null when there is none or it is of another type.
template <class W>
W* ControlAs(winsys::qt::DialogWindow* dialog, int id) {
    QWidget* widget = dialog ? dialog->Control(id) : nullptr;
    W* typed = dynamic_cast<W*>(widget);
    EXPECT_NE(typed, nullptr) << "control " << id;
    return typed;
}

// Presses and releases a key in `window` through the window system, as the
// keyboard would: the key goes to whatever has the focus there.
void Key(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
// Types text into the focused widget of `window`, one key event per
// character (code point).
void Type(QWidget* window, const QString& text);

// A left click in the middle of `widget`'s `local` point.
void Click(QWidget* widget, QPoint local);

// Runs the event loop until nothing is pending and `list` has drawn every
// item it has exposed.
void Settle(winsys::qt::OwnerDrawList* list = nullptr);

// The text of a message box (its label), and of any program dialog control.
QString MessageText(QWidget* box);
QString ControlText(QWidget* control);

// Builds "pelumo.vek" in the current directory through the store: the
// categories (id, Shift_JIS name) and the words (category id, title, body).
struct StoredWord {
    int32_t category;
    std::string title, body;
};
void MakeStore(const std::vector<std::pair<int32_t, std::string>>& categories,
               const std::vector<StoredWord>& words);

// From UTF-8 test text to the Unicode the widgets show.
inline QString U(const char* utf8) { return QString::fromUtf8(utf8); }
inline QString U(const std::string& utf8) { return QString::fromStdString(utf8); }

// The names the test scripts use everywhere, for `using namespace gui::names;`.
namespace names {
using gui::AsDialog;
using gui::ControlAs;
using gui::Key;
using gui::Later;
using gui::Step;
using gui::U;
using testing_support::sjis;
using winsys::qt::DialogWindow;
using winsys::qt::OwnerDrawList;
}  // namespace names

}  // namespace gui

#endif
