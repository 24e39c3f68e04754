/*
 * Plays the window system in memory so that a test can drive dialogs and see what they do. A
 * Window turns a user action into the dispatch call the dialog gets, and the dialog works on the
 * controls that the Window keeps by id. Prompts raised on the way go to the current System, which
 * logs them in shown and, unless messages are answered freely, matches them in Next() against the
 * queue that the Expect calls filled. The ui code reaches that System through winsys::system(), so
 * one must be alive before such code runs.
 */
#include "tests/support/scripted.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "text/sjis.h"
#include "tests/support/sjis_text.h"

namespace scripted {
namespace {

System* the_system = nullptr;

// Puts a prompt into words for failure messages. The text is converted inside the try, so bytes
// that do not convert give a note instead of an exception that would hide the failure being
// reported.
std::string describe(const Prompt& p) {
    using K = Prompt::Kind;
    const char* kind = p.kind == K::Alert ? "alert" : p.kind == K::Box ? "box" : "dialog";
    std::string s = std::string(kind) + " ";
    if (p.kind == K::Dialog) return s + std::to_string(p.template_id);
    try {
        if (!p.caption.empty()) s += "[" + testing_support::utf8(p.caption) + "] ";
        s += "\"" + testing_support::utf8(p.text) + "\"";
        if (p.kind == K::Box) s += " owned by " + std::to_string(p.template_id);
    } catch (...) {
        s += "(text not Shift_JIS)";
    }
    return s;
}

// For a box template_id holds the owner's template, so the right words under the wrong owner do
// not match.
bool same(const Prompt& want, const Prompt& got) {
    return want.kind == got.kind && want.text == got.text && want.caption == got.caption &&
           want.buttons == got.buttons && want.template_id == got.template_id;
}

}  // namespace

System& current() { return *the_system; }

// ------------------------------------------------------------- controls

void Combo::ResetContent() {
    ++resets;
    items.clear();
    selection = -1;
}

int Combo::AddString(std::string_view text) {
    items.emplace_back(text);
    return static_cast<int>(items.size()) - 1;
}

// A position out of range clears the selection: with 3 items, both 3 and -1 give -1.
void Combo::SetCurSel(int position) { selection = position >= 0 && position < GetCount() ? position : -1; }

std::string Combo::GetLBText(int position) const {
    return position >= 0 && position < GetCount() ? items[static_cast<size_t>(position)] : std::string();
}

void List::ResetContent() {
    ++resets;
    count = 0;
    selection = -1;
}

int List::AddString() { return count++; }

void List::SetCurSel(int position) { selection = position >= 0 && position < count ? position : -1; }

int Edit::GetWindowText(char* buffer, int n) const {
    if (n <= 0) return 0;
    // One byte is kept back for the closing zero: n = 5 leaves room for 4 bytes of text.
    const size_t kept = sjis::fit(text, static_cast<size_t>(n - 1));
    std::memcpy(buffer, text.data(), kept);
    buffer[kept] = '\0';
    return static_cast<int>(kept);
}

void Edit::SetFocus() { focused = true; }

int Edit::Type(std::string_view sjis_text) {
    // What a real edit takes: as much as fits, never half a character.
    const size_t room = text.size() < static_cast<size_t>(limit) ? static_cast<size_t>(limit) - text.size() : 0;
    // With a limit of 10 and 9 bytes present, room is 1, so a two-byte character is refused and
    // the result is 0.
    const size_t accepted = sjis::fit(sjis_text, room);
    text.append(sjis_text.substr(0, accepted));
    return static_cast<int>(accepted);
}

// --------------------------------------------------------------- windows

Window::Window(winsys::Dialog& dialog) : dialog_(dialog) {}

winsys::ListBox& Window::List(int id) { return list(id); }

winsys::Rect Window::MapDesignRect(const winsys::Rect& design) const {
    // Each edge is scaled and rounded by itself, so rectangles that share an edge still share it;
    // at a scale of 1.5 an edge at 3 goes to 5.
    auto scale = [this](int v) { return static_cast<int>(std::lround(v * design_scale)); };
    return {scale(design.left), scale(design.top), scale(design.right), scale(design.bottom)};
}
winsys::Edit& Window::EditField(int id) { return edit(id); }

// The first use of an id creates the control with its defaults, and a map keeps references to it
// valid as others are added.
scripted::List& Window::list(int id) { return lists_[id]; }

scripted::Edit& Window::edit(int id) { return edits_[id]; }

void Window::SelectCategory(int id, int position) {
    // Setting the selection tells the dialog nothing, so the change is dispatched separately, and
    // afterwards, when the dialog can already read the new position.
    combos_[id].SetCurSel(position);
    dialog_.DispatchNotify(id, winsys::CBN_SELCHANGE);
}

bool Window::KeyDown(uint32_t key, int control_id, uint32_t modifiers) {
    return dialog_.PreTranslateMessage({winsys::WM_KEYDOWN, key, control_id, modifiers});
}

void Window::DoubleClick(int list_id, int index) {
    scripted::List& l = list(list_id);
    if (index < 0 || index >= l.count) return;
    if (l.selection != index) {
        l.SetCurSel(index);
        dialog_.DispatchNotify(list_id, winsys::LBN_SELCHANGE);
    }
    dialog_.DispatchNotify(list_id, winsys::LBN_DBLCLK);
}

std::optional<std::string> Window::ItemTip(int id, int index) {
    std::string tip;
    if (!dialog_.OnGetItemTip(id, index, &tip)) return std::nullopt;
    return tip;
}

std::vector<Op> Window::PaintItem(int list_id, int index, uint32_t action) {
    scripted::List& l = list(list_id);
    Surface surface;
    uint32_t state = 0;
    if (l.selection == index) state |= winsys::ODS_SELECTED;
    // A focused list without a selection shows the focus on its first item.
    if (focused_control == list_id && (l.selection == index || (l.selection == -1 && index == 0)))
        state |= winsys::ODS_FOCUS;
    winsys::DrawItem item{index, action, state, &surface,
                          {0, index * l.item_height, l.width, (index + 1) * l.item_height}};
    // An item painted on its own is a repaint of one item, as the Qt
    // backend paints it.
    const bool alone = !repainting_;
    // Inside Repaint() the begin and end calls are made once around the whole pass, so only a lone
    // item makes its own.
    if (alone) dialog_.DispatchDrawItemsBegin(list_id);
    current().painting_item = true;
    try {
        dialog_.DispatchDrawItem(list_id, &item);
    } catch (...) {
        // An exception from the paint must not leave the flag set, or later alerts and boxes would
        // fail the test.
        current().painting_item = false;
        throw;
    }
    current().painting_item = false;
    if (alone) dialog_.DispatchDrawItemsEnd(list_id);
    return surface.ops;
}

std::vector<std::vector<Op>> Window::Repaint(int list_id, int first, int last) {
    std::vector<std::vector<Op>> items;
    dialog_.DispatchDrawItemsBegin(list_id);
    repainting_ = true;
    try {
        for (int i = first; i < last; ++i) items.push_back(PaintItem(list_id, i, winsys::ODA_DRAWENTIRE));
    } catch (...) {
        repainting_ = false;
        throw;
    }
    repainting_ = false;
    dialog_.DispatchDrawItemsEnd(list_id);
    return items;
}

std::vector<Op> Window::Paint() {
    Surface surface;
    dialog_.DispatchPaint(surface);
    return surface.ops;
}

// ---------------------------------------------------------------- system

System::System() { the_system = this; }

System::~System() {
    Verify();
    // A System built later may have taken over, and its registration is left alone.
    if (the_system == this) the_system = nullptr;
}

void System::ExpectAlert(std::string text) {
    expected_.push_back({{Prompt::Kind::Alert, std::move(text), {}, winsys::Buttons::Ok, 0}, winsys::IDOK, {}});
}

void System::ExpectBox(std::string caption, std::string text, winsys::Buttons buttons, int answer, int owner) {
    expected_.push_back({{Prompt::Kind::Box, std::move(text), std::move(caption), buttons, owner}, answer, {}});
}

void System::ExpectDialog(int template_id, DialogScript script) {
    expected_.push_back({{Prompt::Kind::Dialog, {}, {}, winsys::Buttons::Ok, template_id}, winsys::IDOK, std::move(script)});
}

void System::Verify() {
    for (const Expected& e : expected_) ADD_FAILURE() << "expected but never shown: " << describe(e.prompt);
    expected_.clear();
}

std::optional<System::Expected> System::Next(const Prompt& got) {
    // Logged before any matching, so shown holds unexpected and mismatched prompts too.
    shown.push_back(got);
    if (expected_.empty()) {
        ADD_FAILURE() << "unexpected " << describe(got);
        return std::nullopt;
    }
    // Taken off the queue even when it does not match, so the next prompt is compared with the
    // next expectation.
    Expected next = std::move(expected_.front());
    expected_.pop_front();
    if (!same(next.prompt, got)) {
        ADD_FAILURE() << "expected " << describe(next.prompt) << " but got " << describe(got);
        return std::nullopt;
    }
    return next;
}

Window& System::Open(winsys::Dialog& dialog) {
    // Held through a pointer, so the returned reference stays good while more windows are added.
    windows_.push_back(std::make_unique<Window>(dialog));
    Window& window = *windows_.back();
    dialog.Attach(&window);
    dialog.OnInitDialog();
    if (!hold_shown) window.Shown();
    return window;
}

int System::RunModal(winsys::Dialog& dialog, winsys::Dialog*) {
    auto next = Next({Prompt::Kind::Dialog, {}, {}, winsys::Buttons::Ok, dialog.Template().id});
    // An unexpected dialog is not attached or initialized; the caller sees it as cancelled.
    if (!next) return winsys::IDCANCEL;
    Window window(dialog);
    dialog.Attach(&window);
    dialog.OnInitDialog();
    window.Shown();
    const int button = next->script ? next->script(window) : winsys::IDOK;
    window.Click(button);
    // The window is a local, so the dialog must let go of it before this method returns.
    dialog.Attach(nullptr);
    if (!window.result()) {
        ADD_FAILURE() << "dialog " << dialog.Template().id << " did not end after button " << button;
        return winsys::IDCANCEL;
    }
    return *window.result();
}

int System::AppAlert(std::string_view text) { return AppAlert(text, {}, {}); }

int System::AppAlert(std::string_view text, std::string_view path, std::string_view detail) {
    EXPECT_FALSE(painting_item) << "an alert inside an item's paint: " << text;
    const Prompt got{Prompt::Kind::Alert, std::string(text), {}, winsys::Buttons::Ok, 0, std::string(path),
                     std::string(detail)};
    if (answer_messages_freely) {
        shown.push_back(got);
        return winsys::IDOK;
    }
    // The result is not needed: Next() has already reported a mismatch, and an alert has only one
    // answer.
    Next(got);
    return winsys::IDOK;
}

int System::MessageBox(winsys::Dialog* owner, std::string_view text, std::string_view caption,
                       winsys::Buttons buttons) {
    return Box(owner, text, caption, buttons, {});
}

int System::MessageBox(winsys::Dialog* owner, std::string_view text, std::string_view caption,
                       std::string_view detail) {
    return Box(owner, text, caption, winsys::Buttons::Ok, detail);
}

int System::Box(winsys::Dialog* owner, std::string_view text, std::string_view caption, winsys::Buttons buttons,
                std::string_view detail) {
    EXPECT_FALSE(painting_item) << "a message box inside an item's paint: " << text;
    const Prompt got{Prompt::Kind::Box, std::string(text), std::string(caption), buttons,
                     owner ? owner->Template().id : 0, {}, std::string(detail)};
    if (answer_messages_freely) {
        shown.push_back(got);
        return winsys::IDOK;
    }
    auto next = Next(got);
    // An unexpected or mismatched box is answered as cancelled, so a confirmation the test did not
    // plan comes back as refused.
    return next ? next->answer : winsys::IDCANCEL;
}

int System::Confirm(winsys::Dialog* owner, std::string_view text, std::string_view caption,
                    std::string_view detail) {
    return Box(owner, text, caption, winsys::Buttons::OkCancel, detail);
}

bool System::OpenClipboard(winsys::Dialog*) {
    if (fail_open_clipboard) return false;
    EXPECT_FALSE(clipboard_open) << "clipboard opened twice";
    clipboard_open = true;
    return true;
}

bool System::EmptyClipboard() {
    EXPECT_TRUE(clipboard_open) << "clipboard emptied while closed";
    if (fail_empty_clipboard) return false;
    clipboard.reset();
    return true;
}

bool System::SetClipboardText(winsys::MemoryBlock* block) {
    EXPECT_TRUE(clipboard_open) << "clipboard set while closed";
    // Nothing has been freed yet, so when this returns false the block is still the caller's to
    // free.
    if (fail_set_clipboard || block == nullptr) return false;
    const char* bytes = winsys::GlobalLock(block);
    const size_t size = winsys::GlobalSize(block);
    // The search stays within the block: 4 bytes holding a, b, zero, x put "ab" on the clipboard.
    // Without a zero the test fails and all 4 bytes are taken.
    const void* zero = std::memchr(bytes, 0, size);
    EXPECT_NE(zero, nullptr) << "clipboard text without a terminating zero";
    clipboard = std::string(bytes, zero ? static_cast<const char*>(zero) - bytes : size);
    winsys::GlobalUnlock(block);
    winsys::GlobalFree(block);  // the clipboard's now
    return true;
}

bool System::CloseClipboard() {
    EXPECT_TRUE(clipboard_open) << "clipboard closed while not open";
    clipboard_open = false;
    return true;
}

void System::ExitProcess(int code) {
    EXPECT_FALSE(painting_item) << "the process ended inside an item's paint";
    exit_code = code;
    // The throw keeps the promise not to return to the caller; exit_code remains for the test to
    // read.
    throw ProcessExit{code};
}

}  // namespace scripted

namespace winsys {
WindowSystem& system() { return scripted::current(); }
}  // namespace winsys
