// A dialog that records what the backend hands it, and helpers to drive a
// modal run from inside its own loop.
#ifndef PELUMO_TESTS_QT_PROBE_H
#define PELUMO_TESTS_QT_PROBE_H

#include <QImage>
#include <QScreen>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "ui/winsys/qt/dialog_window.h"
#include "ui/winsys/winsys.h"

namespace probe {

struct DrawCall {
    int control;
    int item;
    uint32_t action;
    uint32_t state;
    winsys::Rect rect;
    int pass;  // the repaint it came in (counted from 1), 0 outside one
};

class ProbeDialog : public winsys::Dialog {
public:
    explicit ProbeDialog(const winsys::DialogTemplate& tmpl, winsys::Dialog* parent = nullptr)
        : Dialog(tmpl, parent) {}

    // Runs as OnInitDialog; without it OnInitDialog returns true.
    std::function<bool(ProbeDialog&)> init;
    // Whether Up and Down are consumed by PreTranslateMessage.
    bool consume_arrows = false;
    // Text drawn in a list item by position; "" draws none.
    std::function<std::string(int item)> item_text;

    std::vector<winsys::Message> keys;
    std::vector<int> commands;  // clicked buttons 3 to 9, OK as 1, cancel as 2
    std::vector<int> selchanges;
    std::vector<uint32_t> syscommands;
    std::vector<DrawCall> draws;
    int passes_begun = 0;
    int passes_ended = 0;
    bool in_pass = false;
    // Runs for each reported change of the watched file.
    std::function<void()> data_file_changed;
    // Runs each time the window system says the window is shown.
    std::function<void(ProbeDialog&)> shown;
    int shown_calls = 0;

    bool OnInitDialog() override { return init ? init(*this) : true; }
    void OnOK() override;
    void OnCancel() override;
    bool PreTranslateMessage(const winsys::Message& message) override;
    void OnSysCommand(uint32_t id, intptr_t param) override;
    void OnDrawItem(int control_id, winsys::DrawItem* item) override;
    void OnDrawItemsBegin(int control_id) override;
    void OnDrawItemsEnd(int control_id) override;
    void OnDataFileChanged() override {
        if (data_file_changed) data_file_changed();
    }

    void OnShown() override {
        ++shown_calls;
        if (shown) shown(*this);
    }

    // Draw calls with this action bit.
    int CountDraws(uint32_t action) const;

protected:
    std::span<const winsys::CommandEntry> CommandTable() const override;

private:
    void OnButton3() { commands.push_back(3); }
    void OnButton4() { commands.push_back(4); }
    void OnButton9() { commands.push_back(9); }
    void OnSelChange1010() { selchanges.push_back(1010); }
};

// The running window of a dialog, or null.
winsys::qt::DialogWindow* WindowOf(const winsys::Dialog& dialog);

// Result of Run when the script left the dialog open.
inline constexpr int kLeftOpen = -1;

// Runs `dialog` modally. Once its window is shown and active, `script` runs
// inside the modal loop; a dialog the script leaves open is then ended with
// kLeftOpen. Returns the modal result.
int RunModal(winsys::Dialog& dialog, const std::function<void(winsys::qt::DialogWindow&)>& script);

// A key pressed and released in `window` through the window system, as the
// keyboard delivers it (to whatever has the focus there).
void Key(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Types each character of `text` into `widget` as a key press of its own.
void Type(QWidget* widget, const QString& text);

// Handles what is pending, including the lists' posted drawing.
void Settle();

// Shift_JIS bytes of a text.
std::string Sjis(const QString& text);

// The id of the control that has the keyboard focus in `window`, 0 if none.
int FocusedId(const winsys::qt::DialogWindow& window);

// Puts a window that is not shown yet on `screen`.
void PlaceOn(QWidget* window, QScreen* screen);

// The rows of `image` that hold dark (text-coloured) pixels within `area`:
// the first and one past the last, {0, 0} when there are none.
std::pair<int, int> InkRows(const QImage& image, const QRect& area);

}  // namespace probe

#endif
