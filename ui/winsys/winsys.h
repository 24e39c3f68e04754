// The window-system layer the program is written against: modal dialogs
// built from templates, controls addressed by id, owner-drawn list items,
// message boxes, the clipboard, the system menu, icons and process exit.
//
// Its names and shapes follow the classic dialog model (dialog templates in
// dialog units, command tables, On handlers, owner-draw actions, movable
// memory blocks for the clipboard), which keeps the dialogs short and
// independent of any toolkit. It offers only what this program uses.
//
// Text crosses this interface as Shift_JIS (code page 932) bytes, always;
// a backend converts to and from its own text type at its edge. Which
// backend runs is decided by what is linked: the Qt 6 backend for the real
// program, the scripted backend for tests. Each provides winsys::system().
#ifndef PELUMO_UI_WINSYS_WINSYS_H
#define PELUMO_UI_WINSYS_WINSYS_H

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace winsys {

// ---------------------------------------------------------------- values

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Results of modal runs and message boxes.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// Message box buttons.
enum class Buttons { Ok, OkCancel };

// Owner-draw actions and states.
inline constexpr uint32_t ODA_DRAWENTIRE = 0x0001;
inline constexpr uint32_t ODA_SELECT = 0x0002;
inline constexpr uint32_t ODA_FOCUS = 0x0004;
inline constexpr uint32_t ODS_SELECTED = 0x0001;
inline constexpr uint32_t ODS_FOCUS = 0x0010;

// Key-down messages seen by Dialog::PreTranslateMessage.
inline constexpr uint32_t WM_KEYDOWN = 0x0100;
inline constexpr uint32_t VK_UP = 0x26;
inline constexpr uint32_t VK_DOWN = 0x28;
inline constexpr uint32_t VK_INSERT = 0x2D;
inline constexpr uint32_t VK_DELETE = 0x2E;
inline constexpr uint32_t VK_F2 = 0x71;
// Letters and digits are their upper-case ASCII codes ('C').

// Modifier keys held down with a key (Message::modifiers).
inline constexpr uint32_t MOD_CONTROL = 1u << 0;
inline constexpr uint32_t MOD_SHIFT = 1u << 1;
inline constexpr uint32_t MOD_ALT = 1u << 2;

// Combo box notification: the user changed the selection.
inline constexpr int CBN_SELCHANGE = 1;
// List box notifications: the user changed the selection (the same code
// as a combo box's), or double-clicked an item (which the click before
// has selected).
inline constexpr int LBN_SELCHANGE = 1;
inline constexpr int LBN_DBLCLK = 2;

// DrawText formats.
inline constexpr uint32_t DT_SINGLELINE = 1u << 0;    // one line: a line break is drawn as a mark
inline constexpr uint32_t DT_END_ELLIPSIS = 1u << 1;  // text that does not fit ends in "…" inside the rectangle

// System commands that the window system handles itself.
inline constexpr uint32_t SC_CLOSE = 0xF060;
inline constexpr uint32_t SC_MINIMIZE = 0xF020;

struct Message {
    uint32_t message = 0;  // WM_KEYDOWN, or 0 for anything else
    uint32_t key = 0;      // virtual key for WM_KEYDOWN
    int control_id = 0;    // control that has the focus, 0 for the dialog
    uint32_t modifiers = 0;  // MOD_ bits held with the key
};

// An icon resource by number; backends map the number to an image.
struct Icon {
    int resource_id = 0;
    explicit operator bool() const { return resource_id != 0; }
};

// ----------------------------------------------------------- templates

enum class ControlKind { PushButton, DefPushButton, GroupBox, Static, IconImage, Edit, ComboBox, ListBox };

// Styles of a control that the backends act on; a template combines them.
enum Style : uint32_t {
    TabStop = 1u << 0,
    MultiLine = 1u << 1,       // edit: several lines, wrapping; button: text on several lines
    VScroll = 1u << 6,
    Border = 1u << 7,
    Notify = 1u << 9,          // list: reports clicks and selection
    AcceptFiles = 1u << 11,    // accepts dropped files (which have no effect here)
};

struct ControlTemplate {
    int id;             // control id, -1 for static texts and group boxes
    ControlKind kind;
    const char* text;   // Shift_JIS; "" when none; for IconImage unused
    int x, y, cx, cy;   // dialog units
    uint32_t style;     // Style bits
    int icon = 0;       // IconImage: icon resource
    // Shift_JIS; what a screen reader calls the control when its text does
    // not say enough (buttons of the same text, a list, a combo box whose
    // label comes later); null: its text, or for an edit the static text
    // created just before it.
    const char* name = nullptr;
    // Shift_JIS; a tip shown when the pointer rests on the control (what
    // the control does that its looks do not say), null for none.
    const char* tip = nullptr;
};

// Dialog styles.
enum DialogStyle : uint32_t {
    SysMenu = 1u << 0,     // a system menu (where the window system has one)
    MinimizeBox = 1u << 1,
    AppWindow = 1u << 2,   // shown in the task bar
};

struct DialogTemplate {
    int id;
    const char* caption;   // Shift_JIS
    const char* font;      // Shift_JIS face name
    int point_size;
    int cx, cy;            // dialog units
    uint32_t style;        // DialogStyle bits
    std::span<const ControlTemplate> controls;  // creation order = tab order
};

// ------------------------------------------------------------ controls

// Each call on a control that does not exist is ignored and returns -1 or
// an empty result; selecting programmatically never sends a notification.
class ComboBox {
public:
    virtual ~ComboBox() = default;
    virtual void ResetContent() = 0;
    virtual int AddString(std::string_view text) = 0;  // position, or -1
    virtual int GetCount() const = 0;
    virtual int GetCurSel() const = 0;                 // -1 for none
    virtual void SetCurSel(int position) = 0;          // out of range: none
    virtual std::string GetLBText(int position) const = 0;  // "" when out of range
};

class ListBox {
public:
    virtual ~ListBox() = default;
    virtual void ResetContent() = 0;
    virtual int AddString() = 0;                       // an empty placeholder; position
    // `count` empty placeholders at the end, as that many AddString calls.
    virtual void AddStrings(int count) {
        for (int i = 0; i < count; ++i) AddString();
    }
    virtual int GetCount() const = 0;
    virtual int GetCurSel() const = 0;
    virtual void SetCurSel(int position) = 0;          // out of range: none; repaints the items concerned
    // A line shown in the list while it has no items (Shift_JIS; "" for
    // none), and told to a screen reader as the list's description then.
    virtual void SetEmptyText(std::string_view text) = 0;
};

class Edit {
public:
    virtual ~Edit() = default;
    virtual void SetWindowText(std::string_view text) = 0;
    // Stores at most n - 1 bytes (never half a double-byte character) and
    // a terminating zero; returns the bytes stored before the zero.
    virtual int GetWindowText(char* buffer, int n) const = 0;
    // Accepts at most `bytes` bytes of input, counted in Shift_JIS.
    virtual void LimitText(int bytes) = 0;
    virtual void SetFocus() = 0;
};

// --------------------------------------------------------------- drawing

// A drawing surface. Its current brush is the control's background and its
// text colour the normal text colour, so inverting gives light on dark.
class Surface {
public:
    virtual ~Surface() = default;
    virtual void FillRect(const Rect& r) = 0;       // with the current brush
    virtual void InvertRect(const Rect& r) = 0;     // twice restores the pixels
    virtual void DrawFocusRect(const Rect& r) = 0;  // twice removes it
    // Text from the top left of the rectangle, not wrapped, clipped to the
    // rectangle. `format` 0: lines broken only at line breaks in the text;
    // DT_SINGLELINE: one line, each line break in it drawn as a mark;
    // DT_END_ELLIPSIS: a line that does not fit is cut after its last
    // whole character that leaves room for "…", which ends it.
    virtual void DrawText(std::string_view text, const Rect& r, uint32_t format) = 0;
    virtual void EraseIconBackground() = 0;
    virtual void DrawIcon(int x, int y, Icon icon) = 0;
};

struct DrawItem {
    int itemID;
    uint32_t itemAction;
    uint32_t itemState;
    Surface* hDC;
    Rect rcItem;
};

// ---------------------------------------------------------------- windows

class SystemMenu {
public:
    virtual ~SystemMenu() = default;
    virtual void AppendSeparator() = 0;
    virtual void AppendItem(uint32_t id, std::string_view text) = 0;
};

// The window of a dialog while it runs.
class Window {
public:
    virtual ~Window() = default;
    virtual ComboBox& Combo(int id) = 0;
    virtual ListBox& List(int id) = 0;
    virtual Edit& EditField(int id) = 0;
    virtual void EndDialog(int result) = 0;
    // Lets the user use control `id` or not; a disabled control looks
    // disabled, takes no input and says so to a screen reader. Ignored for
    // a control that does not exist.
    virtual void EnableControl(int id, bool enable) = 0;
    virtual SystemMenu* GetSystemMenu() = 0;  // null when the window has none
    virtual void SetIcon(Icon icon, bool big) = 0;
    virtual bool IsIconic() const = 0;
    virtual Rect ClientRect() const = 0;
    // Scales a rectangle laid out in pixels for the reference dialog font
    // (9-point P Gothic at 96 dots per inch) to the pixels of the font this
    // window uses, in the proportion of their dialog base units, so that it
    // keeps its place among the controls the template positions. Offsets
    // stay offsets: a caller adds the origin it measures from. Never fails.
    virtual Rect MapDesignRect(const Rect& design) const = 0;
    // What the window system does for a system command the dialog passes on.
    virtual void DefaultSysCommand(uint32_t id) = 0;
    // Watches the file at `path` (relative to the current directory) for
    // changes by any program: written to, created, replaced by a rename or
    // removed. Each change reaches the dialog's OnDataFileChanged soon after
    // (several quick ones may arrive as one), and only while no modal window
    // of the program is open above this one, so never in the middle of one
    // of the dialog's own commands. Returns false when the file cannot be
    // watched.
    virtual bool WatchDataFile(std::string_view path) = 0;
};

class Dialog;

// Movable memory blocks, as the clipboard takes them. A block belongs to its
// creator until SetClipboardData succeeds with it.
struct MemoryBlock;
MemoryBlock* GlobalAlloc(size_t size);  // zero-filled; null when out of memory
char* GlobalLock(MemoryBlock* block);   // null for a null block
void GlobalUnlock(MemoryBlock* block);
size_t GlobalSize(const MemoryBlock* block);
void GlobalFree(MemoryBlock* block);

// ------------------------------------------------------------- the system

class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // Creates the dialog's window from its template (owned by `parent`'s
    // window when given), runs OnInitDialog before the user sees it, and
    // returns IDOK after OK, IDCANCEL after Cancel, Escape or the close box.
    virtual int RunModal(Dialog& dialog, Dialog* parent) = 0;

    // Modal OK box captioned with the application's name (the executable's
    // file name without extension). Returns when dismissed.
    virtual int AppAlert(std::string_view text) = 0;
    // The same box with a detail under `text`: the file `path`, spelled as
    // the file system has it (not Shift_JIS), then `detail` (Shift_JIS),
    // which says what is wrong with that file.
    virtual int AppAlert(std::string_view text, std::string_view path, std::string_view detail) = 0;

    // Modal box owned by a dialog's window; returns IDOK or IDCANCEL.
    virtual int MessageBox(Dialog* owner, std::string_view text, std::string_view caption, Buttons buttons) = 0;
    // The same OK box with `detail` (Shift_JIS) under `text`, saying why;
    // returns IDOK.
    virtual int MessageBox(Dialog* owner, std::string_view text, std::string_view caption, std::string_view detail) = 0;
    // Modal OK/Cancel box owned by a dialog's window that asks before a
    // change that cannot be undone: `text` asks, `detail` (Shift_JIS, on
    // lines of its own under it) names what the change acts on. Cancel is
    // the default button, so that Enter alone changes nothing. Returns IDOK
    // or IDCANCEL.
    virtual int Confirm(Dialog* owner, std::string_view text, std::string_view caption, std::string_view detail) = 0;

    virtual Icon LoadIcon(int resource_id) = 0;  // {} when there is none
    virtual int IconWidth() const = 0;
    virtual int IconHeight() const = 0;

    // Clipboard. Each returns false on failure.
    virtual bool OpenClipboard(Dialog* owner) = 0;
    virtual bool EmptyClipboard() = 0;
    // Plain text in the ANSI code page (Shift_JIS), up to the block's first
    // zero. On success the block is the clipboard's, on failure the caller's.
    virtual bool SetClipboardText(MemoryBlock* block) = 0;
    virtual bool CloseClipboard() = 0;

    // Ends the process at once with the exit code.
    [[noreturn]] virtual void ExitProcess(int code) = 0;
};

// The linked backend.
WindowSystem& system();

// -------------------------------------------------------------- dialogs

// The control notifications that a dialog's command table routes. Every
// other event reaches its virtual On function directly.
enum class Event { Clicked, SelChange, DblClk };

struct CommandEntry {
    Event event;
    int id;                        // control id
    void (Dialog::*handler)();
};

// Builds a table entry from a handler of a class derived from Dialog.
template <class D>
CommandEntry OnClicked(int id, void (D::*handler)()) {
    return {Event::Clicked, id, static_cast<void (Dialog::*)()>(handler)};
}
template <class D>
CommandEntry OnSelChange(int id, void (D::*handler)()) {
    return {Event::SelChange, id, static_cast<void (Dialog::*)()>(handler)};
}
template <class D>
CommandEntry OnDblClk(int id, void (D::*handler)()) {
    return {Event::DblClk, id, static_cast<void (Dialog::*)()>(handler)};
}

// A dialog class per template. The backend calls the Dispatch functions. A
// derived class overrides the On functions, which are always called, and
// lists its buttons and selection changes in its command table, which
// routes them in the order declared.
class Dialog {
public:
    Dialog(const DialogTemplate& tmpl, Dialog* parent) : template_(tmpl), parent_(parent) {}
    virtual ~Dialog() = default;
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    int DoModal() { return system().RunModal(*this, parent_); }

    const DialogTemplate& Template() const { return template_; }
    Dialog* Parent() const { return parent_; }

    // The running window; null before the modal run and after it.
    Window* window() const { return window_; }
    void Attach(Window* window) { window_ = window; }

    virtual bool OnInitDialog() { return true; }  // true: focus goes to the first tab stop
    virtual void OnOK() { EndDialog(IDOK); }
    virtual void OnCancel() { EndDialog(IDCANCEL); }
    virtual bool PreTranslateMessage(const Message&) { return false; }  // true: consumed
    virtual void OnSysCommand(uint32_t id, intptr_t) { if (window_) window_->DefaultSysCommand(id); }
    virtual void OnPaint(Surface&) {}
    virtual void OnDrawItem(int, DrawItem*) {}
    // A repaint of the owner-drawn control `id` begins or ends. The items it
    // draws whole come between the two calls, in item order; a dialog may
    // keep what it prepared for one item for the next, but nothing past the
    // end. Items may also be drawn outside such a pair (one at a time), and
    // an end always follows a begin, also when nothing was drawn.
    virtual void OnDrawItemsBegin(int) {}
    virtual void OnDrawItemsEnd(int) {}
    // The watched data file has changed (see Window::WatchDataFile).
    virtual void OnDataFileChanged() {}
    // The window is on the screen with its controls drawn, or has had its
    // chance to be (a window that is never exposed hears of it a moment
    // after it was shown): once per modal run, after OnInitDialog, on the
    // event loop. What can wait until the person sees the window goes here.
    virtual void OnShown() {}
    // The pointer rests on item `item` of the owner-drawn control `id`:
    // true with the item's whole text (Shift_JIS; line breaks as in the
    // text) in `tip` to show it beside the pointer, false for no tip.
    virtual bool OnGetItemTip(int, int, std::string*) { return false; }

    void EndDialog(int result) { if (window_) window_->EndDialog(result); }

    // Called by the backend.
    void DispatchCommand(int id);               // button clicked, or command 1 / 2
    void DispatchNotify(int id, int code);      // control notification
    void DispatchDrawItem(int id, DrawItem* item);
    void DispatchDrawItemsBegin(int id);        // a repaint of control `id` begins
    void DispatchDrawItemsEnd(int id);          // and ends
    bool DispatchGetItemTip(int id, int item, std::string* tip);
    void DispatchSysCommand(uint32_t id, intptr_t param);
    void DispatchPaint(Surface& dc);
    void DispatchShown();                       // see OnShown

protected:
    virtual std::span<const CommandEntry> CommandTable() const { return {}; }

private:
    const CommandEntry* Route(Event event, int id) const;

    const DialogTemplate& template_;
    Dialog* parent_;
    Window* window_ = nullptr;
};

// ---------------------------------------------------------- application

// The one application object. Constructing it registers it; the entry
// point of the linked backend calls InitInstance.
class App {
public:
    App();
    virtual ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;
    // Returns false when the application ends without a message loop.
    virtual bool InitInstance() { return false; }
    // The file the application works on (relative to the current directory),
    // or null. Where the backend can, one running program works on one such
    // file: a start on a file that another running program has open brings
    // that program's main window to the front and ends with exit code 0
    // before InitInstance.
    virtual const char* DataFile() const { return nullptr; }
};

App* GetApp();

}  // namespace winsys

#endif
