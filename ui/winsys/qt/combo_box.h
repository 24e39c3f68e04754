// A drop-down list to choose from, in the order its entries were added.
#ifndef PELUMO_UI_WINSYS_QT_COMBO_BOX_H
#define PELUMO_UI_WINSYS_QT_COMBO_BOX_H

#include <QComboBox>
#include <functional>

#include "ui/winsys/winsys.h"

namespace winsys::qt {

class ComboControl final : public QComboBox, public ComboBox {
public:
    // `on_user_change` runs when the user changes the selection, never when
    // the program does.
    ComboControl(QWidget* parent, std::function<void()> on_user_change);

    void ResetContent() override;
    int AddString(std::string_view text) override;
    int GetCount() const override;
    int GetCurSel() const override;
    void SetCurSel(int position) override;
    std::string GetLBText(int position) const override;

    // Takes dropped files, and does nothing with them.
    void AcceptFileDrops() { setAcceptDrops(true); }

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Changes made while this is above zero are the program's.
    int programmatic_ = 0;
    std::function<void()> on_user_change_;
};

}  // namespace winsys::qt

#endif
