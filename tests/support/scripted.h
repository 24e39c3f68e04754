// The scripted window system for tests: controls live in memory, modal
// dialogs and message boxes are answered from a queue of expected prompts,
// painting is recorded as data, the clipboard is a string with failures a
// test can switch on, and ending the process is recorded instead of done.
//
// An unexpected prompt fails the test at once; a prompt still expected when
// the test ends fails it then (call Verify, or let the destructor do it).
#ifndef PELUMO_TESTS_SUPPORT_SCRIPTED_H
#define PELUMO_TESTS_SUPPORT_SCRIPTED_H

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/resource.h"
#include "ui/winsys/winsys.h"

namespace scripted {

// Thrown by ExitProcess, so that nothing after it runs; the test catches it.
struct ProcessExit {
    int code;
};

class Window;

// What a dialog run does once its OnInitDialog has run: fill edits, then
// return the button to press (IDOK runs the dialog's OnOK, IDCANCEL its
// OnCancel).
using DialogScript = std::function<int(Window&)>;

struct Prompt {
    enum class Kind { Alert, Box, Dialog } kind;
    std::string text;     // Shift_JIS; message text
    std::string caption;  // Shift_JIS; owned boxes only
    winsys::Buttons buttons = winsys::Buttons::Ok;
    int template_id = 0;  // dialogs: template; boxes: owner's template (0 for none)
    // Alerts with a detail: the file named (as the file system spells it)
    // and what is wrong with it (Shift_JIS); confirmations: what they act
    // on (Shift_JIS); other boxes with a detail: why (Shift_JIS). An
    // expected prompt matches whatever detail is shown; a test reads it
    // from `shown`.
    std::string path{};
    std::string detail{};
};

// One recorded drawing call.
struct Op {
    enum class Kind { Fill, Invert, Focus, Text, EraseIcon, Icon } kind;
    winsys::Rect rect;
    std::string text;  // Text: the bytes drawn
    uint32_t format = 0;  // Text: the DT_ format asked for
};

class Combo : public winsys::ComboBox {
public:
    void ResetContent() override;
    int AddString(std::string_view text) override;
    int GetCount() const override { return static_cast<int>(items.size()); }
    int GetCurSel() const override { return selection; }
    void SetCurSel(int position) override;
    std::string GetLBText(int position) const override;

    std::vector<std::string> items;
    int selection = -1;
    int resets = 0;  // ResetContent calls so far
};

class List : public winsys::ListBox {
public:
    void ResetContent() override;
    int AddString() override;
    int GetCount() const override { return count; }
    int GetCurSel() const override { return selection; }
    void SetCurSel(int position) override;
    void SetEmptyText(std::string_view text) override { empty_text = text; }

    int count = 0;
    std::string empty_text;  // what SetEmptyText gave last
    int selection = -1;
    int resets = 0;  // ResetContent calls so far
    int item_height = 16;
    int width = 280;
};

class Edit : public winsys::Edit {
public:
    void SetWindowText(std::string_view text) override { this->text = text; }
    int GetWindowText(char* buffer, int n) const override;
    void LimitText(int bytes) override { limit = bytes; }
    void SetFocus() override;

    // Types bytes as a person would: each character that would cross the
    // limit is refused whole. Returns the number of bytes accepted.
    int Type(std::string_view sjis_text);

    std::string text;
    int limit = 30000;
    bool focused = false;
};

class Menu : public winsys::SystemMenu {
public:
    void AppendSeparator() override { items.push_back({0, ""}); }
    void AppendItem(uint32_t id, std::string_view text) override { items.push_back({id, std::string(text)}); }
    std::vector<std::pair<uint32_t, std::string>> items;
};

class Surface : public winsys::Surface {
public:
    void FillRect(const winsys::Rect& r) override { ops.push_back({Op::Kind::Fill, r, {}}); }
    void InvertRect(const winsys::Rect& r) override { ops.push_back({Op::Kind::Invert, r, {}}); }
    void DrawFocusRect(const winsys::Rect& r) override { ops.push_back({Op::Kind::Focus, r, {}}); }
    void DrawText(std::string_view text, const winsys::Rect& r, uint32_t format) override {
        ops.push_back({Op::Kind::Text, r, std::string(text), format});
    }
    void EraseIconBackground() override { ops.push_back({Op::Kind::EraseIcon, {}, {}}); }
    void DrawIcon(int x, int y, winsys::Icon) override { ops.push_back({Op::Kind::Icon, {x, y, x, y}, {}}); }
    std::vector<Op> ops;
};

// The window of a dialog that runs in the scripted system.
class Window : public winsys::Window {
public:
    explicit Window(winsys::Dialog& dialog);

    winsys::ComboBox& Combo(int id) override { return combos_[id]; }
    winsys::ListBox& List(int id) override;
    winsys::Edit& EditField(int id) override;
    void EndDialog(int result) override { result_ = result; }
    void EnableControl(int id, bool enable) override { disabled[id] = !enable; }
    winsys::SystemMenu* GetSystemMenu() override { return &menu; }
    void SetIcon(winsys::Icon icon, bool big) override { (big ? big_icon : small_icon) = icon; }
    bool IsIconic() const override { return iconic; }
    winsys::Rect ClientRect() const override { return {0, 0, 478, 382}; }
    // Scales by `design_scale`, as a font with that many times the
    // reference font's dialog base units would.
    winsys::Rect MapDesignRect(const winsys::Rect& design) const override;
    void DefaultSysCommand(uint32_t id) override { default_sys_commands.push_back(id); }
    bool WatchDataFile(std::string_view path) override {
        watched_file = path;
        return watch_works;
    }

    // Typed access for tests.
    scripted::Combo& combo(int id) { return combos_[id]; }
    scripted::List& list(int id);
    scripted::Edit& edit(int id);

    // User actions.
    void Click(int id) { dialog_.DispatchCommand(id); }
    void SelectCategory(int id, int position);  // selection change by the user
    // A key pressed with the focus on `control_id`, with the MOD_ keys
    // `modifiers` held: true when the dialog's pre-translation consumed it.
    bool KeyDown(uint32_t key, int control_id, uint32_t modifiers = 0);
    // A double click on item `index` of list `list_id`: the first click
    // selects it (the dialog hears of the change when it differs), then the
    // dialog is told of the double click.
    void DoubleClick(int list_id, int index);
    // The tip the dialog gives for item `index` of control `id`, or nullopt.
    std::optional<std::string> ItemTip(int id, int index);
    // Whether control `id` is enabled (EnableControl was never told
    // otherwise).
    bool Enabled(int id) const { return !disabled.contains(id) || !disabled.at(id); }
    void SysCommand(uint32_t id) { dialog_.DispatchSysCommand(id, 0); }
    // Another program changed the watched file, as the window system
    // reports it once no modal window is open (between user actions).
    void DataFileChanged() { dialog_.OnDataFileChanged(); }
    // The window reached the screen: what the window system tells a
    // dialog once, after its first paint (System::Open does it unless
    // told to hold it).
    void Shown() { dialog_.DispatchShown(); }

    // Paints list item `index` as the window system would and returns what
    // was drawn.
    std::vector<Op> PaintItem(int list_id, int index, uint32_t action);
    // Repaints items first to last - 1 whole in one pass, as the window
    // system does when they are exposed together, and returns what was
    // drawn for each.
    std::vector<std::vector<Op>> Repaint(int list_id, int first, int last);
    std::vector<Op> Paint();  // the dialog's own paint

    std::optional<int> result() const { return result_; }
    winsys::Dialog& dialog() { return dialog_; }

    Menu menu;
    winsys::Icon big_icon, small_icon;
    bool iconic = false;
    int focused_control = 0;
    double design_scale = 1.0;
    std::vector<uint32_t> default_sys_commands;
    std::map<int, bool> disabled;  // control id: disabled by EnableControl
    std::optional<std::string> watched_file;  // what WatchDataFile was given
    bool watch_works = true;                  // what WatchDataFile returns

private:
    winsys::Dialog& dialog_;
    std::map<int, scripted::Combo> combos_;
    std::map<int, scripted::List> lists_;
    std::map<int, scripted::Edit> edits_;
    std::optional<int> result_;
    bool repainting_ = false;  // inside Repaint
};

class System : public winsys::WindowSystem {
public:
    System();
    ~System() override;

    // Expectations, answered in order.
    void ExpectAlert(std::string text);
    // Boxes are owned by the main dialog unless `owner` names another
    // template.
    void ExpectBox(std::string caption, std::string text, winsys::Buttons buttons, int answer = winsys::IDOK,
                   int owner = IDD_PELUMO_DIALOG);
    void ExpectDialog(int template_id, DialogScript script);
    // Fails the test for every prompt still expected; clears the queue.
    void Verify();
    // Drops what is still expected without failing: for runs in which a
    // fault may end a command before its dialog opens.
    void DropExpected() { expected_.clear(); }

    // Opens `dialog` as the running main window without a modal loop:
    // OnInitDialog runs, the window is shown (unless `hold_shown`), then
    // the test drives it through the window.
    Window& Open(winsys::Dialog& dialog);
    // Open leaves telling the dialog it is shown to the test (Window::Shown).
    bool hold_shown = false;

    // Everything shown so far, in order.
    std::vector<Prompt> shown;

    // The clipboard.
    std::optional<std::string> clipboard;
    bool fail_open_clipboard = false;
    bool fail_empty_clipboard = false;
    bool fail_set_clipboard = false;
    bool clipboard_open = false;

    std::optional<int> exit_code;

    // Whether an item of a list is being painted: a window system paints
    // inside its paint event, where no box may open and the process may not
    // end, so an alert, a box or an exit meanwhile fails the test.
    bool painting_item = false;

    // When set, alerts and message boxes are recorded in `shown` and answered
    // with OK instead of being matched against the queue (dialogs still
    // are), for sweeps in which the message depends on where a fault hit.
    bool answer_messages_freely = false;

    // winsys::WindowSystem
    int RunModal(winsys::Dialog& dialog, winsys::Dialog* parent) override;
    int AppAlert(std::string_view text) override;
    int AppAlert(std::string_view text, std::string_view path, std::string_view detail) override;
    int MessageBox(winsys::Dialog* owner, std::string_view text, std::string_view caption,
                   winsys::Buttons buttons) override;
    // Shown as an OK/Cancel box; its detail is recorded for the test to read.
    int Confirm(winsys::Dialog* owner, std::string_view text, std::string_view caption,
                std::string_view detail) override;
    int MessageBox(winsys::Dialog* owner, std::string_view text, std::string_view caption,
                   std::string_view detail) override;
    winsys::Icon LoadIcon(int resource_id) override { return {resource_id}; }
    int IconWidth() const override { return 32; }
    int IconHeight() const override { return 32; }
    bool OpenClipboard(winsys::Dialog* owner) override;
    bool EmptyClipboard() override;
    bool SetClipboardText(winsys::MemoryBlock* block) override;
    bool CloseClipboard() override;
    [[noreturn]] void ExitProcess(int code) override;

private:
    int Box(winsys::Dialog* owner, std::string_view text, std::string_view caption, winsys::Buttons buttons,
            std::string_view detail);
    struct Expected {
        Prompt prompt;
        int answer = winsys::IDOK;
        DialogScript script;
    };
    std::optional<Expected> Next(const Prompt& got);

    std::deque<Expected> expected_;
    std::vector<std::unique_ptr<Window>> windows_;
};

// The system the ui code sees while a test runs (set by System's
// constructor, cleared by its destructor).
System& current();

}  // namespace scripted

#endif
