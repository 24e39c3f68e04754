// The window of a dialog while it runs modally: a QDialog built from the
// dialog's template.
#ifndef PELUMO_UI_WINSYS_QT_DIALOG_WINDOW_H
#define PELUMO_UI_WINSYS_QT_DIALOG_WINDOW_H

#include <QDialog>
#include <QPointer>
#include <memory>
#include <vector>

#include "ui/winsys/qt/file_watch.h"
#include "ui/winsys/qt/fonts.h"
#include "ui/winsys/winsys.h"

class QMenu;
class QPushButton;
class QWindow;

namespace winsys::qt {

class DialogWindow final : public QDialog, public Window {
public:
    // Creates the window and its controls; `parent` owns it when given.
    DialogWindow(Dialog& dialog, QWidget* parent);
    ~DialogWindow() override;

    // Attaches itself to the dialog, runs OnInitDialog, shows the window
    // modally until EndDialog and returns EndDialog's result.
    int Run();
    // Whether EndDialog was called.
    bool Ended() const { return ended_; }

    // The widget of a control, null when the template has none of that id.
    QWidget* Control(int id) const;
    const BaseUnits& Units() const { return units_; }
    // Each control in creation order with its id (-1 for static texts).
    const std::vector<std::pair<int, QWidget*>>& Controls() const { return controls_; }

    // Window
    ComboBox& Combo(int id) override;
    ListBox& List(int id) override;
    Edit& EditField(int id) override;
    void EndDialog(int result) override;
    void EnableControl(int id, bool enable) override;
    SystemMenu* GetSystemMenu() override;
    void SetIcon(Icon icon, bool big) override;
    bool IsIconic() const override;
    Rect ClientRect() const override;
    Rect MapDesignRect(const Rect& design) const override;
    void DefaultSysCommand(uint32_t id) override;
    bool WatchDataFile(std::string_view path) override;

    // A paint of the window or of one of its controls is under way: once
    // every owner-drawn list has drawn what it shows, the dialog hears on
    // the next turn of the event loop, after the paint, that it is shown.
    void NoteDrawn();
    // Whether the dialog has been told it is shown (Dialog::OnShown).
    bool ToldShown() const { return shown_told_; }

    // The watch that WatchDataFile set up, null before.
    const FileWatch* DataFileWatch() const { return watch_.get(); }

    // Opens the system menu at a global position; a chosen item arrives as
    // a system command once the menu has closed.
    void ShowSystemMenu(const QPoint& global_position);
    // The menu widget behind GetSystemMenu, null when the template has none.
    QMenu* SystemMenuWidget() const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class Menu;

    // Creates the template's controls in order, then labels them and sets
    // their tab order.
    void Build();
    // One control as its template says, with the dialog's font, its place,
    // its name, tip and focus policy; null for a kind it does not know.
    QWidget* CreateControl(const ControlTemplate& c);
    // Static texts as the labels (buddies) of the controls they name.
    void SetBuddies(const std::vector<std::pair<const ControlTemplate*, QWidget*>>& made);
    // Group boxes behind the rest, and the tab order of creation.
    void SetTabOrder();
    void FocusFirstTabStop();
    bool PreTranslate(const QKeyEvent* event);
    // The Menu key and Shift+F10.
    static bool IsContextMenuKey(const QKeyEvent& key);
    void RequestContextMenu();
    int ControlIdOf(const QWidget* widget) const;
    // Hands a change of the watched file to the dialog, or keeps it for
    // when no modal window is open above this one.
    void DataFileChanged();
    void DataFileChangedLater();
    // Dispatches OnShown, once per run.
    void TellShown();

    Dialog& dialog_;
    QFont font_;
    BaseUnits units_;
    std::vector<std::pair<int, QWidget*>> controls_;
    std::vector<uint32_t> styles_;
    QPushButton* default_button_ = nullptr;
    std::unique_ptr<Menu> menu_;
    QPointer<QWindow> filtered_;
    std::unique_ptr<FileWatch> watch_;
    bool change_pending_ = false;
    bool shown_queued_ = false;
    bool shown_told_ = false;
    bool running_ = false;
    bool ended_ = false;
    int result_ = IDCANCEL;
};

// The virtual key of a Qt key, 0 when there is none.
uint32_t VirtualKey(int qt_key);

}  // namespace winsys::qt

#endif
