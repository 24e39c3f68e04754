// The main dialog: the category combo box, the owner-drawn word list and
// the command buttons. It keeps no copy of the data but the category names
// in the combo box and one placeholder per word in the list; every text is
// read from "pelumo.vek" when it is needed.
#ifndef PELUMO_UI_PELUMO_DLG_H
#define PELUMO_UI_PELUMO_DLG_H

#include <cstdint>

#include "store/vek.h"
#include "ui/templates.h"

class CPelumoDlg : public winsys::Dialog {
public:
    explicit CPelumoDlg(winsys::Dialog* parent);

    bool OnInitDialog() override;
    bool PreTranslateMessage(const winsys::Message& msg) override;
    void OnSysCommand(uint32_t id, intptr_t param) override;
    void OnPaint(winsys::Surface& dc) override;
    winsys::Icon OnQueryDragIcon() override;
    void OnDrawItem(int control_id, winsys::DrawItem* item) override;

    // Refill the controls from the file, in chain order.
    void RefreshCategories();
    void RefreshWords();

    void OnSelchangeCategory();
    void SelectNextWord();
    void SelectPreviousWord();
    void DrawWordItem(winsys::DrawItem* item);

    // Category commands.
    void OnCategoryAdd();
    void OnCategoryEdit();
    void OnCategoryDelete();
    int32_t rename_category(int position, const char* name);
    int32_t delete_category(int position);

    // Word commands.
    void OnWordAdd();
    void OnWordEdit();
    void OnWordDelete();
    void OnCopyBody();

protected:
    std::span<const winsys::CommandEntry> CommandTable() const override;

private:
    winsys::ComboBox& Categories();
    winsys::ListBox& Words();

    // Opens the data file read-only, creating it when missing; when it can
    // be neither opened nor created, alerts and ends the process.
    void OpenOrExit(VekHandle* handle);

    winsys::Icon m_hIcon;
};

#endif
