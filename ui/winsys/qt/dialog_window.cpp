/*
 * Builds a modal dialog from a template and translates between Qt's events and the message-style
 * calls of a Dialog object. The constructor turns template units into pixels and creates the
 * widgets; Run attaches the window to the dialog, initialises it and runs the modal loop until
 * EndDialog. Clicks, keys, menu choices, paints and file changes reach the dialog through its
 * Dispatch and On calls, some of them queued. Queued calls may run late, so they check that the
 * dialog is still attached to this window, and the flags running_ and ended_ tell which phase the
 * window is in.
 */
#include "ui/winsys/qt/dialog_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFile>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include "ui/winsys/qt/combo_box.h"
#include "ui/winsys/qt/edits.h"
#include "ui/winsys/qt/icons.h"
#include "ui/winsys/qt/list_box.h"
#include "ui/winsys/qt/sjis.h"
#include "ui/winsys/qt/surface.h"

namespace winsys::qt {
namespace {

// Stand-ins for controls the template does not have: every call is ignored.
class NoCombo final : public ComboBox {
public:
    void ResetContent() override {}
    // -1 rather than 0 lets a caller tell a missing control from an empty one.
    int AddString(std::string_view) override { return -1; }
    int GetCount() const override { return -1; }
    int GetCurSel() const override { return -1; }
    void SetCurSel(int) override {}
    std::string GetLBText(int) const override { return {}; }
};

class NoList final : public ListBox {
public:
    void ResetContent() override {}
    int AddString() override { return -1; }
    int GetCount() const override { return -1; }
    int GetCurSel() const override { return -1; }
    void SetCurSel(int) override {}
    void SetEmptyText(std::string_view) override {}
};

class NoEdit final : public Edit {
public:
    void SetWindowText(std::string_view) override {}
    int GetWindowText(char* buffer, int n) const override {
        // The terminator goes in whenever there is room for it, so a caller that reads the buffer
        // without looking at the result finds an empty string.
        if (buffer != nullptr && n > 0) buffer[0] = '\0';
        return 0;
    }
    void LimitText(int) override {}
    void SetFocus() override {}
};

// Owner-drawn items get room for text drawn this many pixels (at the
// reference dialog font) below their top, and as much below it.
constexpr int kItemTextTop = 3;

// Decides in CreateControl whether a control's TabStop style counts at all; kinds not listed here
// get no focus, whatever their style.
bool TakesFocus(ControlKind kind) {
    switch (kind) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton:
        case ControlKind::Edit:
        case ControlKind::ComboBox:
        case ControlKind::ListBox:
            return true;
        default:
            return false;
    }
}

}  // namespace

// ------------------------------------------------------------ system menu

// The items of a window's system menu. The window system offers none on
// X11 and Wayland, so they are shown as the dialog's context menu.
class DialogWindow::Menu final : public SystemMenu {
public:
    // The window is the parent of the QMenu and deletes it, so this class only borrows the
    // pointer.
    Menu(DialogWindow* owner, bool minimize_box) : menu_(new QMenu(owner)) {
        if (minimize_box) Add(SC_MINIMIZE, QString::fromUtf8("最小化(&N)"));
        Add(SC_CLOSE, QString::fromUtf8("閉じる(&C)"));
        // The command runs once the menu has closed, as a posted message would.
        QObject::connect(menu_, &QMenu::triggered, owner, [owner](QAction* action) {
            const uint32_t id = action->data().toUInt();
            QMetaObject::invokeMethod(
                owner,
                [owner, id] {
                    // By the time the queued call runs, Run may have detached the dialog; the
                    // choice is then dropped.
                    if (owner->dialog_.window() == owner) owner->dialog_.DispatchSysCommand(id, 0);
                },
                Qt::QueuedConnection);
        });
    }

    void AppendSeparator() override { menu_->addSeparator(); }
    void AppendItem(uint32_t id, std::string_view text) override { Add(id, ToUnicode(text)); }

    QMenu* widget() const { return menu_; }

private:
    void Add(uint32_t id, const QString& text) {
        QAction* action = menu_->addAction(text);
        // The triggered handler reads the id back from here, so an item added without it would
        // arrive as command 0.
        action->setData(id);
    }

    QMenu* menu_;  // a child of the window
};

// ------------------------------------------------------------ the window

DialogWindow::DialogWindow(Dialog& dialog, QWidget* parent) : QDialog(parent), dialog_(dialog) {
    const DialogTemplate& tmpl = dialog_.Template();
    Qt::WindowFlags flags = (tmpl.style & AppWindow) ? Qt::Window : Qt::Dialog;
    // CustomizeWindowHint switches off Qt's default title bar hints, so the buttons have to be
    // asked for one by one from the styles.
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (tmpl.style & SysMenu) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (tmpl.style & MinimizeBox) flags |= Qt::WindowMinimizeButtonHint;
    setWindowFlags(flags);

    // The order matters from here on: the base units are measured from the font, and both the
    // window size and the controls made in Build are scaled by them.
    font_ = DialogFont(ToUnicode(tmpl.font != nullptr ? tmpl.font : ""), tmpl.point_size);
    setFont(font_);
    units_ = BaseUnitsOf(font_);
    setWindowTitle(ToUnicode(tmpl.caption != nullptr ? tmpl.caption : ""));
    setFixedSize(units_.X(tmpl.cx), units_.Y(tmpl.cy));
    setSizeGripEnabled(false);
    if (tmpl.style & SysMenu) menu_ = std::make_unique<Menu>(this, (tmpl.style & MinimizeBox) != 0);
    Build();
}

DialogWindow::~DialogWindow() = default;

void DialogWindow::Build() {
    std::vector<std::pair<const ControlTemplate*, QWidget*>> made;
    for (const ControlTemplate& c : dialog_.Template().controls) {
        QWidget* widget = CreateControl(c);
        if (widget == nullptr) continue;
        made.emplace_back(&c, widget);
        // controls_ and styles_ grow together, so the same index means the same control in both;
        // FocusFirstTabStop relies on it. A control that was not created is in neither.
        controls_.emplace_back(c.id, widget);
        styles_.push_back(c.style);
    }
    SetBuddies(made);
    SetTabOrder();
}

QWidget* DialogWindow::CreateControl(const ControlTemplate& c) {
    const QString text = ToUnicode(c.text != nullptr ? c.text : "");
    QRect geometry = units_.Map(c.x, c.y, c.cx, c.cy);
    QWidget* widget = nullptr;
    switch (c.kind) {
        case ControlKind::PushButton:
        case ControlKind::DefPushButton: {
            auto* button = new QPushButton(text, this);
            // Only the template's default button is ever the default.
            button->setAutoDefault(false);
            // Only the first DefPushButton becomes the default; a later one is an ordinary button.
            // keyPressEvent clicks the one remembered here when Enter is pressed away from a
            // button.
            if (c.kind == ControlKind::DefPushButton && default_button_ == nullptr) {
                button->setDefault(true);
                default_button_ = button;
            }
            // The handler captures a copy of the id, not the template entry.
            const int id = c.id;
            connect(button, &QPushButton::clicked, this, [this, id] { dialog_.DispatchCommand(id); });
            widget = button;
            break;
        }
        case ControlKind::GroupBox: {
            // A frame with a title drawn behind the controls it surrounds.
            auto* group = new QGroupBox(text, this);
            // Mouse events go to what lies beneath the frame instead of stopping at it.
            group->setAttribute(Qt::WA_TransparentForMouseEvents);
            // The title sits on the frame's top line, half a line down
            // from the template's top edge, so that the controls placed
            // inside are inside the frame.
            group->setStyleSheet(QStringLiteral(
                "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: %1px; }"
                "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left;"
                " left: 6px; padding: 0px 2px; }")
                                     .arg(units_.cy / 2));
            widget = group;
            break;
        }
        case ControlKind::Static: {
            auto* label = new QLabel(this);
            // Text that looks like markup is shown as it stands; by default QLabel would guess and
            // might render it as rich text.
            label->setTextFormat(Qt::PlainText);
            label->setText(text);
            label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            label->setWordWrap(true);
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            widget = label;
            break;
        }
        case ControlKind::IconImage: {
            auto* label = new QLabel(this);
            label->setPixmap(IconFor(Icon{c.icon}).pixmap(kIconSize, kIconSize));
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            // An icon takes only its position from the template; its size is fixed, whatever cx
            // and cy say.
            geometry.setSize(QSize(kIconSize, kIconSize));
            widget = label;
            break;
        }
        case ControlKind::Edit: {
            if (c.style & MultiLine) {
                auto* edit = new MultiLineEdit(this);
                if (!(c.style & Border)) edit->setFrameShape(QFrame::NoFrame);
                widget = edit;
            } else {
                auto* edit = new LineEdit(this);
                edit->setFrame((c.style & Border) != 0);
                widget = edit;
            }
            break;
        }
        case ControlKind::ComboBox: {
            const int id = c.id;
            auto* combo = new ComboControl(this, [this, id] { dialog_.DispatchNotify(id, CBN_SELCHANGE); });
            // The template's height includes the list that drops down.
            const int closed = combo->sizeHint().height();
            // At least 1, because the next line divides by it.
            const int item = std::max(1, combo->fontMetrics().height());
            // For example, a mapped height of 120 with a closed box of 24 and lines of 16 gives
            // (120 - 24) / 16 = 6 visible entries. A part of a line is dropped, and a template
            // height too small for the list still gives one entry.
            combo->setMaxVisibleItems(std::max(1, (geometry.height() - closed) / item));
            geometry.setHeight(closed);
            if (c.style & AcceptFiles) combo->AcceptFileDrops();
            widget = combo;
            break;
        }
        case ControlKind::ListBox: {
            auto* list = new OwnerDrawList(this, dialog_, c.id, (c.style & Notify) != 0);
            // The text offset is scaled with the dialog's font, so the item spacing keeps its
            // proportions at other font sizes.
            list->UseFont(font_, units_.DesignY(kItemTextTop));
            if (!(c.style & Border)) list->setFrameShape(QFrame::NoFrame);
            if (!(c.style & VScroll)) list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            widget = list;
            break;
        }
    }
    // Reached with null for a kind that has no case above; Build then skips the entry.
    if (widget == nullptr) return nullptr;
    // The dialog's font, even where the application's font or style sheet
    // has one for the control's kind.
    widget->setFont(font_);
    // Applied only now because the icon and combo box cases have changed the mapped size.
    widget->setGeometry(geometry);
    // What a screen reader calls the control: the template's name when it
    // has one.
    if (c.name != nullptr) widget->setAccessibleName(ToUnicode(c.name));
    if (c.tip != nullptr) SetStandingTip(widget, ToUnicode(c.tip));
    if (TakesFocus(c.kind)) {
        // StrongFocus includes the Tab bit and ClickFocus does not. SetTabOrder and
        // FocusFirstTabStop test that bit, so a control without TabStop is reached by the mouse
        // only.
        widget->setFocusPolicy((c.style & TabStop) ? Qt::StrongFocus : Qt::ClickFocus);
    } else {
        widget->setFocusPolicy(Qt::NoFocus);
    }
    return widget;
}

// Works in two passes: first by position for edits, then by name for edits and combo boxes. The
// second pass runs later, so where both choose the same label, the named control replaces the one
// found by position.
void DialogWindow::SetBuddies(const std::vector<std::pair<const ControlTemplate*, QWidget*>>& made) {
    // An edit is labelled by the static text just before it.
    QLabel* previous_static = nullptr;
    std::vector<std::pair<std::string_view, QLabel*>> statics;
    for (const auto& [c, widget] : made) {
        // Has to come before previous_static is updated, since it needs the entry before this one.
        if (c->kind == ControlKind::Edit && previous_static != nullptr) previous_static->setBuddy(widget);
        // Any other kind resets this to null, so only a direct neighbour counts: in the order
        // static, button, edit, the edit gets no label here. The cast holds because CreateControl
        // makes a QLabel for this kind.
        previous_static = c->kind == ControlKind::Static ? static_cast<QLabel*>(widget) : nullptr;
        if (previous_static != nullptr && c->text != nullptr) statics.emplace_back(c->text, previous_static);
    }
    // A control named after a static text of its dialog is labelled by it,
    // wherever that text stands in the template.
    for (const auto& [c, widget] : made) {
        if (c->name == nullptr || (c->kind != ControlKind::ComboBox && c->kind != ControlKind::Edit)) continue;
        for (const auto& [text, label] : statics) {
            // The texts must match exactly, and when several statics have the same text the first
            // one becomes the label.
            if (text == c->name) {
                label->setBuddy(widget);
                break;
            }
        }
    }
}

void DialogWindow::SetTabOrder() {
    for (const auto& [id, widget] : controls_) {
        // Later siblings are stacked above earlier ones, so a group box that follows its contents
        // in the template would otherwise cover them.
        if (dynamic_cast<QGroupBox*>(widget) != nullptr) widget->lower();
    }
    // Tab order is creation order.
    QWidget* previous = nullptr;
    for (const auto& [id, widget] : controls_) {
        // Controls without the Tab bit are left out and their neighbours are joined directly: for
        // edit, label, button the link is edit to button.
        if (!(widget->focusPolicy() & Qt::TabFocus)) continue;
        if (previous != nullptr) setTabOrder(previous, widget);
        previous = widget;
    }
}

int DialogWindow::Run() {
    // Attached before OnInitDialog, so that the dialog can already reach its controls through this
    // window.
    dialog_.Attach(this);
    // A false result leaves the focus alone, for a dialog that has placed it itself.
    if (dialog_.OnInitDialog()) FocusFirstTabStop();
    // OnInitDialog may already have called EndDialog; the modal loop is then never entered and the
    // recorded result is returned.
    if (!ended_) {
        running_ = true;
        // A file change during OnInitDialog was only noted, as running_ was false. The call queued
        // here is handled once exec turns the event loop.
        if (change_pending_) DataFileChangedLater();
        exec();
        running_ = false;
    }
    // Detached last: queued calls and timers that are still waiting compare dialog_.window() with
    // this window before they act.
    dialog_.Attach(nullptr);
    // Starts as IDCANCEL, so that is the answer if the loop ends without EndDialog.
    return result_;
}

void DialogWindow::FocusFirstTabStop() {
    for (size_t i = 0; i < controls_.size(); ++i) {
        QWidget* widget = controls_[i].second;
        if ((styles_[i] & TabStop) && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)) {
            widget->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

QWidget* DialogWindow::Control(int id) const {
    // Static texts may share the id -1, so it identifies no single control.
    if (id == -1) return nullptr;
    for (const auto& [control_id, widget] : controls_) {
        // With duplicate ids, the control created first is found.
        if (control_id == id) return widget;
    }
    return nullptr;
}

int DialogWindow::ControlIdOf(const QWidget* widget) const {
    // Climbs from the given widget to the control that contains it, because the focus can be on an
    // inner part of a control. It yields 0 for null, for the window itself and for a widget
    // outside the listed controls.
    for (; widget != nullptr && widget != this; widget = widget->parentWidget()) {
        for (const auto& [id, control] : controls_) {
            if (control == widget) return id;
        }
    }
    return 0;
}

// ------------------------------------------------------------ Window

ComboBox& DialogWindow::Combo(int id) {
    static NoCombo none;
    auto* combo = dynamic_cast<ComboControl*>(Control(id));
    return combo != nullptr ? static_cast<ComboBox&>(*combo) : none;
}

ListBox& DialogWindow::List(int id) {
    static NoList none;
    auto* list = dynamic_cast<OwnerDrawList*>(Control(id));
    return list != nullptr ? static_cast<ListBox&>(*list) : none;
}

Edit& DialogWindow::EditField(int id) {
    static NoEdit none;
    QWidget* widget = Control(id);
    // The single-line and multi-line fields are separate widget classes that both implement Edit,
    // so each needs its own cast.
    if (auto* line = dynamic_cast<LineEdit*>(widget)) return *line;
    if (auto* multi = dynamic_cast<MultiLineEdit*>(widget)) return *multi;
    return none;
}

void DialogWindow::EnableControl(int id, bool enable) {
    if (QWidget* widget = Control(id)) widget->setEnabled(enable);
}

void DialogWindow::EndDialog(int result) {
    // Recorded even when the loop is not running, so that a call made from OnInitDialog is still
    // seen by Run. done() is only for leaving a running loop.
    result_ = result;
    ended_ = true;
    if (running_) done(result);
}

SystemMenu* DialogWindow::GetSystemMenu() { return menu_.get(); }

QMenu* DialogWindow::SystemMenuWidget() const { return menu_ ? menu_->widget() : nullptr; }

// The size flag has no effect: there is one window icon, and the last call wins.
void DialogWindow::SetIcon(Icon icon, bool) { setWindowIcon(IconFor(icon)); }

bool DialogWindow::IsIconic() const { return isMinimized(); }

Rect DialogWindow::ClientRect() const { return {0, 0, width(), height()}; }

Rect DialogWindow::MapDesignRect(const Rect& design) const {
    // Each edge is mapped on its own rather than as a width or height, so two rectangles that
    // share an edge in the design still share it after rounding.
    return {units_.DesignX(design.left), units_.DesignY(design.top), units_.DesignX(design.right),
            units_.DesignY(design.bottom)};
}

void DialogWindow::DefaultSysCommand(uint32_t id) {
    // The low four bits of a system command are not part of its id on Windows, so they are masked
    // off: 0xF063 is handled as 0xF060. Ids the dialog appended to the menu itself fall through to
    // the default and do nothing.
    switch (id & 0xFFF0) {
        // Takes the same way as the close box in closeEvent, so the dialog can refuse to end.
        case SC_CLOSE: dialog_.DispatchCommand(IDCANCEL); break;
        case SC_MINIMIZE: showMinimized(); break;
        default: break;
    }
}

bool DialogWindow::WatchDataFile(std::string_view path) {
    // The path is decoded as a file name in the system's encoding, not as Shift_JIS like the texts
    // of the dialog. A second call replaces the earlier watch.
    watch_ = std::make_unique<FileWatch>(QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size()))),
                                         [this] { DataFileChanged(); });
    return watch_->Watching();
}

void DialogWindow::DataFileChanged() {
    if (ended_ || dialog_.window() != this) return;
    // A modal window above this one means that one of the dialog's own
    // commands is still running (a box or an entry dialog it opened): the
    // change waits until the command has returned.
    if (!running_ || QApplication::activeModalWidget() != this) {
        // A flag, not a count: several changes while the dialog is busy lead to one notification.
        change_pending_ = true;
        return;
    }
    // Cleared before the call, so that a change noted while OnDataFileChanged is running is kept
    // and not wiped afterwards.
    change_pending_ = false;
    dialog_.OnDataFileChanged();
}

void DialogWindow::DataFileChangedLater() {
    // Queued, so that it runs once the modal window that has just closed
    // has returned to the command that opened it and the command has ended.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Several of these calls can be queued; the first that gets through clears the flag
            // and the rest do nothing. If a modal window is open again by then, DataFileChanged
            // leaves the flag set for the next time.
            if (change_pending_) DataFileChanged();
        },
        Qt::QueuedConnection);
}

void DialogWindow::ShowSystemMenu(const QPoint& global_position) {
    // popup() returns at once, without waiting for a choice; the chosen command comes later
    // through the handler set up in Menu.
    if (QMenu* menu = SystemMenuWidget()) menu->popup(global_position);
}

// ------------------------------------------------------------ events

bool DialogWindow::PreTranslate(const QKeyEvent* event) {
    uint32_t modifiers = 0;
    if (event->modifiers() & Qt::ControlModifier) modifiers |= MOD_CONTROL;
    if (event->modifiers() & Qt::ShiftModifier) modifiers |= MOD_SHIFT;
    if (event->modifiers() & Qt::AltModifier) modifiers |= MOD_ALT;
    // A key that VirtualKey does not know is still passed on, with code 0, and the control id is 0
    // when no control has the focus. Modifiers other than Ctrl, Shift and Alt are not reported.
    const Message message{WM_KEYDOWN, VirtualKey(event->key()), ControlIdOf(focusWidget()), modifiers};
    return dialog_.PreTranslateMessage(message);
}

bool DialogWindow::event(QEvent* event) {
    // Qt sends WindowUnblocked when the modal window that blocked this one goes away, which is the
    // moment a kept file change can be tried again.
    if (event->type() == QEvent::WindowUnblocked && change_pending_) DataFileChangedLater();
    return QDialog::event(event);
}

bool DialogWindow::eventFilter(QObject* watched, QEvent* event) {
    // Every key press for this window arrives here once, before it goes to
    // the focused control.
    if (watched == filtered_ && event->type() == QEvent::KeyPress && dialog_.window() == this) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // The dialog sees the key first and can claim even a context menu key. Returning true ends
        // delivery, so the focused control never gets the key.
        if (PreTranslate(key)) {
            event->accept();
            return true;
        }
        if (IsContextMenuKey(*key)) {
            RequestContextMenu();
            event->accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool DialogWindow::IsContextMenuKey(const QKeyEvent& key) {
    // The keypad flag says where a key sits, not that another key is held, so it must not spoil
    // the exact comparisons below.
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
           (key.key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
}

void DialogWindow::RequestContextMenu() {
    // An edit field keeps its own editing menu; at any other control the
    // system menu items open over its middle.
    QWidget* target = focusWidget() != nullptr ? focusWidget() : this;
    const QPoint middle = target->rect().center();
    if (dynamic_cast<QLineEdit*>(target) != nullptr || dynamic_cast<QPlainTextEdit*>(target) != nullptr) {
        // sendEvent delivers before it returns, so the event can live on the stack.
        QContextMenuEvent request(QContextMenuEvent::Keyboard, middle, target->mapToGlobal(middle),
                                  Qt::NoModifier);
        QApplication::sendEvent(target, &request);
        return;
    }
    if (menu_) ShowSystemMenu(target->mapToGlobal(middle));
}

void DialogWindow::NoteDrawn() {
    // Paints come again and again; shown_queued_ lets only one of them queue the notification.
    if (shown_queued_ || !running_ || dialog_.window() != this) return;
    for (const auto& [id, widget] : controls_) {
        const auto* list = dynamic_cast<const OwnerDrawList*>(widget);
        // One visible list that has not drawn yet holds the notification back until a later call.
        // Hidden lists are not waited for, as they may never paint.
        if (list != nullptr && list->isVisible() && !list->Drawn()) return;
    }
    shown_queued_ = true;
    // Queued, so that it comes after the paint under way has reached the
    // screen.
    QMetaObject::invokeMethod(this, [this] { TellShown(); }, Qt::QueuedConnection);
}

void DialogWindow::TellShown() {
    // Two routes lead here, the queued call from NoteDrawn and the timer from showEvent, and
    // whichever comes second must do nothing.
    if (shown_told_ || !running_ || ended_ || dialog_.window() != this) return;
    // Set before the dispatch, because a handler that runs its own event loop could let the other
    // route in.
    shown_told_ = true;
    dialog_.DispatchShown();
}

void DialogWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window that is never exposed (hidden behind others by a window
    // manager that paints nothing it cannot see) is told a moment later.
    constexpr int kShownAtLatestMs = 250;
    if (!shown_told_) QTimer::singleShot(kShownAtLatestMs, this, [this] { TellShown(); });
    // The native window exists only once the widget is shown or otherwise needs it, so the filter
    // cannot be installed in the constructor. If Qt has made a new native window since, the filter
    // moves to it; filtered_ is a QPointer and turns null if the old one was destroyed.
    if (QWindow* handle = windowHandle(); handle != nullptr && handle != filtered_) {
        if (filtered_) filtered_->removeEventFilter(this);
        handle->installEventFilter(this);
        filtered_ = handle;
    }
}

void DialogWindow::keyPressEvent(QKeyEvent* event) {
    // Keys the focused control left alone.
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            auto* button = dynamic_cast<QPushButton*>(focusWidget());
            // A focused button takes Enter ahead of the default button. ControlIdOf gives 0 for a
            // button that is not one of the template's controls, which is then passed over.
            if (button != nullptr && ControlIdOf(button) != 0) {
                button->click();
            } else if (default_button_ != nullptr) {
                // click() does nothing while the button is disabled, so Enter then has no effect
                // rather than falling back to IDOK.
                default_button_->click();
            } else {
                dialog_.DispatchCommand(IDOK);
            }
            event->accept();
            return;
        }
        case Qt::Key_Escape:
            // Sent as a command instead of closing the window, as QDialog would do for Escape, so
            // the dialog can refuse.
            dialog_.DispatchCommand(IDCANCEL);
            event->accept();
            return;
        case Qt::Key_Space:
            if ((event->modifiers() & Qt::AltModifier) && menu_) {
                ShowSystemMenu(mapToGlobal(QPoint(0, 0)));
                event->accept();
                return;
            }
            break;
        default:
            break;
    }
    // The base class is not called, since QDialog would apply its own handling of Enter and
    // Escape.
    event->ignore();
}

void DialogWindow::closeEvent(QCloseEvent* event) {
    // Once EndDialog has been called, the dialog has already decided and the close must go
    // through.
    if (ended_) {
        event->accept();
        return;
    }
    // The close box is the cancel command; the dialog decides whether it ends.
    event->ignore();
    dialog_.DispatchCommand(IDCANCEL);
}

void DialogWindow::contextMenuEvent(QContextMenuEvent* event) {
    QWidget* child = childAt(event->pos());
    // Labels, icons and group boxes count as background, because they have no menu of their own.
    // Over any other control the event is ignored here.
    const bool background = child == nullptr || dynamic_cast<QLabel*>(child) != nullptr ||
                            dynamic_cast<QGroupBox*>(child) != nullptr;
    if (!menu_ || !background) {
        event->ignore();
        return;
    }
    ShowSystemMenu(event->globalPos());
    event->accept();
}

void DialogWindow::paintEvent(QPaintEvent* event) {
    QDialog::paintEvent(event);
    if (dialog_.window() != this) return;
    // Only queues the notification, so the dialog hears of it after the painting below, not in the
    // middle of it.
    NoteDrawn();
    QPainter painter(this);
    // The surface draws through the local painter and is valid only during this call; the dialog
    // must not keep it.
    PainterSurface surface(painter, rect(), palette().color(QPalette::Window), palette().color(QPalette::WindowText));
    dialog_.DispatchPaint(surface);
}

// ------------------------------------------------------------ keys

uint32_t VirtualKey(int key) {
    // Virtual key codes of letters and digits equal their ASCII codes, so Key_C gives 0x43. Keypad
    // digits arrive as the same Qt keys and get the same codes as the top row.
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<uint32_t>('A' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<uint32_t>('0' + (key - Qt::Key_0));
    // The function keys are consecutive from 0x70: F5 gives 0x70 + 4 = 0x74.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return 0x70 + static_cast<uint32_t>(key - Qt::Key_F1);
    switch (key) {
        case Qt::Key_Backspace: return 0x08;
        case Qt::Key_Tab:
        // Qt reports Shift+Tab as Backtab. Both give the Tab code, and PreTranslate passes Shift
        // on in the modifiers.
        case Qt::Key_Backtab: return 0x09;
        case Qt::Key_Return:
        case Qt::Key_Enter: return 0x0D;
        case Qt::Key_Shift: return 0x10;
        case Qt::Key_Control: return 0x11;
        case Qt::Key_Alt: return 0x12;
        case Qt::Key_Pause: return 0x13;
        case Qt::Key_CapsLock: return 0x14;
        case Qt::Key_Escape: return 0x1B;
        case Qt::Key_Space: return 0x20;
        case Qt::Key_PageUp: return 0x21;
        case Qt::Key_PageDown: return 0x22;
        case Qt::Key_End: return 0x23;
        case Qt::Key_Home: return 0x24;
        case Qt::Key_Left: return 0x25;
        case Qt::Key_Up: return VK_UP;
        case Qt::Key_Right: return 0x27;
        case Qt::Key_Down: return VK_DOWN;
        case Qt::Key_Insert: return VK_INSERT;
        case Qt::Key_Delete: return VK_DELETE;
        default: return 0;
    }
}

}  // namespace winsys::qt
