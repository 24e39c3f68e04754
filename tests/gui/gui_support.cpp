/*
 * Drives real modal dialogs from a test and builds the data file they show. Drive blocks in the
 * modal call while a timer watches the active modal window and hands it to the next step once its
 * caption matches. Inside a step, Key and Type send input to the window, and Later puts off
 * whatever opens or closes a window until the step has returned. The helpers that use ASSERT
 * return only from themselves on failure; Drive checks for such a failure after each step and then
 * closes the windows so that the modal call can end.
 */
#include "tests/gui/gui_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>

#include "catalogue/catalogue.h"
#include "store/vek.h"

namespace gui {

// Runs f from the event loop, after the current handler has returned. With qApp as context, the
// call is dropped if the application object goes first.
void Later(std::function<void()> f) { QTimer::singleShot(0, qApp, std::move(f)); }

winsys::qt::DialogWindow* AsDialog(QWidget* window) { return dynamic_cast<winsys::qt::DialogWindow*>(window); }

namespace {

QString Describe(QWidget* w) {
    if (w == nullptr) return QStringLiteral("none");
    return QStringLiteral("\"%1\"").arg(w->windowTitle());
}

// Closes the active modal window the way its close box would.
void CloseActiveModal() {
    // The close is queued, and the window may be destroyed before it runs, so a QPointer is held,
    // which turns null in that case.
    QWidget* w = QApplication::activeModalWidget();
    if (w == nullptr) return;
    QPointer<QWidget> target(w);
    Later([target] {
        if (target) target->close();
    });
}

}  // namespace

// Returns what run returns. The time limit applies to each wait, not to the whole run: the clock
// restarts with each step, and after the last one it limits how long the window may stay open.
int Drive(const std::function<int()>& run, std::vector<Step> steps, int timeout_ms) {
    size_t next = 0;
    bool aborting = false;
    QPointer<QWidget> last_seen;
    bool changed = false;
    QElapsedTimer clock;
    clock.start();

    QTimer poll;
    poll.setInterval(5);
    // The lambda refers to the locals above, which is fine as the timer is stopped and destroyed
    // before they go.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* active = QApplication::activeModalWidget();
        // A step needs a change of the active window since the last step, so one showing of a
        // window cannot serve two steps. With the captions PELUMO, 確認, PELUMO, the third step
        // waits until the box has closed and the dialog is active again, although it is the same
        // window as in the first.
        if (active != last_seen.data()) {
            last_seen = active;
            changed = active != nullptr;
        }
        // Repeats at each tick, so windows that lie beneath the closed one are closed in turn
        // until run can return.
        if (aborting) {
            CloseActiveModal();
            return;
        }
        // With no window manager to do it, the window that comes back on
        // top when a modal window closes is given the keyboard here.
        if (active != nullptr && active->isVisible() && QApplication::activeWindow() == nullptr) {
            active->activateWindow();
        }
        // A window with another caption does not use up the change; it is looked at again at each
        // tick until its caption matches or the time runs out.
        if (next < steps.size() && changed && active != nullptr && active->isVisible() && active->isActiveWindow() &&
            active->windowTitle() == steps[next].caption) {
            changed = false;
            clock.restart();
            // The step counts as taken before it acts, so the state is already right for the next
            // one if act runs the event loop.
            const size_t current = next++;
            steps[current].act(active);
            if (::testing::Test::HasFatalFailure()) {
                ADD_FAILURE() << "step " << current + 1 << " (" << steps[current].caption.toStdString()
                              << ") failed; closing the windows";
                aborting = true;
            }
            return;
        }
        if (clock.elapsed() > timeout_ms) {
            if (next < steps.size()) {
                ADD_FAILURE() << "step " << next + 1 << ": no window \"" << steps[next].caption.toStdString()
                              << "\" came up; the active modal window is " << Describe(active).toStdString();
            } else {
                ADD_FAILURE() << "all steps ran but the modal window " << Describe(active).toStdString()
                              << " stayed open";
            }
            aborting = true;
        }
    });
    poll.start();
    const int result = run();
    poll.stop();
    // Here run returned by itself with steps left over. After an abort the failure has already
    // been reported.
    if (!aborting && next < steps.size()) {
        ADD_FAILURE() << "the modal run ended before step " << next + 1 << " ("
                      << steps[next].caption.toStdString() << ")";
    }
    return result;
}

// Sends the key to the native window rather than to a widget, so it takes the path of real input,
// through shortcuts and focus.
void Key(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QWindow* handle = window->window()->windowHandle();
    ASSERT_NE(handle, nullptr);
    QTest::keyClick(handle, key, modifiers);
}

void Type(QWidget* window, const QString& text) {
    QWindow* handle = window->window()->windowHandle();
    ASSERT_NE(handle, nullptr);
    // One key event per character, as a keyboard sends it: a character
    // beyond U+FFFF comes as its two UTF-16 units together.
    for (const uint code_point : text.toUcs4()) {
        const char32_t c = code_point;
        const QString ch = QString::fromUcs4(&c, 1);
        // A key press can close the window and destroy its handle, and the release must then not
        // be sent.
        QPointer<QWindow> alive(handle);
        qt_handleKeyEvent(handle, QEvent::KeyPress, 0, Qt::NoModifier, ch);
        if (!alive) return;
        qt_handleKeyEvent(handle, QEvent::KeyRelease, 0, Qt::NoModifier, ch);
    }
}

void Click(QWidget* widget, QPoint local) { QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, local); }

// Handling one event may post others, so several rounds are made. The list may be null, in which
// case only events are processed.
void Settle(winsys::qt::OwnerDrawList* list) {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        if (list) list->Flush();
    }
}

// A box that is not a QMessageBox has no single message, so the texts of its labels are joined in
// the order they are found.
QString MessageText(QWidget* box) {
    if (auto* message = dynamic_cast<QMessageBox*>(box)) return message->text();
    QString text;
    for (QLabel* label : box->findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) text += label->text();
    }
    return text;
}

// Gives the visible text of a control, or an empty string for a kind not listed here.
QString ControlText(QWidget* control) {
    if (auto* button = dynamic_cast<QAbstractButton*>(control)) return button->text();
    if (auto* group = dynamic_cast<QGroupBox*>(control)) return group->title();
    if (auto* label = dynamic_cast<QLabel*>(control)) return label->text();
    if (auto* line = dynamic_cast<QLineEdit*>(control)) return line->text();
    if (auto* plain = dynamic_cast<QPlainTextEdit*>(control)) return plain->toPlainText();
    if (auto* combo = dynamic_cast<QComboBox*>(control)) return combo->currentText();
    return {};
}

// Creates the file in the current folder, so the caller must have moved to its temporary folder
// first.
void MakeStore(const std::vector<std::pair<int32_t, std::string>>& categories, const std::vector<StoredWord>& words) {
    VekHandle h{};
    ASSERT_EQ(vek_create(kDataFileName, &h), VEK_OK);
    for (const auto& [id, name] : categories) {
        CategoryRecord r{};
        r.id = id;
        set_field(r.name, kNameSize, name);
        uint8_t bytes[kCategoryRecordSize];
        encode_category(r, bytes);
        ASSERT_EQ(vek_insert(&h, kCategoryGroup, kCategoryRecordSize, bytes), VEK_OK);
    }
    for (const StoredWord& w : words) {
        WordRecord r{};
        set_field(r.title, kNameSize, w.title);
        set_field(r.body, kBodySize, w.body);
        // Words are stored in the group numbered by their category's id: a word with category 2
        // goes into group 2, whatever the position of that category in the list.
        ASSERT_EQ(vek_insert(&h, w.category, kWordRecordSize, &r), VEK_OK);
    }
    ASSERT_EQ(vek_close(&h), 0);
}

}  // namespace gui
