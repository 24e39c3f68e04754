#include "ui/pelumo_dlg.h"

#include "catalogue/catalogue.h"
#include "ui/about_dlg.h"
#include "ui/resource.h"
#include "ui/texts.h"

using winsys::system;

CPelumoDlg::CPelumoDlg(winsys::Dialog* parent) : Dialog(kMainTemplate, parent) {
    m_hIcon = system().LoadIcon(IDR_MAINFRAME);
}

std::span<const winsys::CommandEntry> CPelumoDlg::CommandTable() const {
    using winsys::Event;
    using winsys::On;
    using winsys::OnClicked;
    static const winsys::CommandEntry table[] = {
        On(Event::SysCommand),
        On(Event::Paint),
        On(Event::QueryDragIcon),
        OnClicked(IDC_CATEGORY_ADD, &CPelumoDlg::OnCategoryAdd),
        OnClicked(IDC_CATEGORY_DELETE, &CPelumoDlg::OnCategoryDelete),
        OnClicked(IDC_CATEGORY_EDIT, &CPelumoDlg::OnCategoryEdit),
        OnClicked(IDC_WORD_ADD, &CPelumoDlg::OnWordAdd),
        On(Event::DrawItem),
        winsys::OnSelChange(IDC_CATEGORY_COMBO, &CPelumoDlg::OnSelchangeCategory),
        OnClicked(IDC_WORD_EDIT, &CPelumoDlg::OnWordEdit),
        OnClicked(IDC_WORD_DELETE, &CPelumoDlg::OnWordDelete),
        OnClicked(IDC_COPY_BODY, &CPelumoDlg::OnCopyBody),
    };
    return table;
}

winsys::ComboBox& CPelumoDlg::Categories() { return window()->Combo(IDC_CATEGORY_COMBO); }
winsys::ListBox& CPelumoDlg::Words() { return window()->List(IDC_WORD_LIST); }

bool CPelumoDlg::OnInitDialog() {
    Dialog::OnInitDialog();

    const char* about = LoadString(IDS_ABOUTBOX);
    if (winsys::SystemMenu* menu = window()->GetSystemMenu(); menu != nullptr && about[0] != '\0') {
        menu->AppendSeparator();
        menu->AppendItem(IDM_ABOUTBOX, about);
    }
    window()->SetIcon(m_hIcon, true);
    window()->SetIcon(m_hIcon, false);

    RefreshCategories();
    Categories().SetCurSel(0);
    RefreshWords();
    Words().SetCurSel(0);
    return true;
}

void CPelumoDlg::OpenOrExit(VekHandle* handle) {
    if (vek_open(kDataFileName, VEK_MODE_READONLY, handle) == VEK_OK) return;
    if (vek_create(kDataFileName, handle) == VEK_OK) return;
    system().AppAlert(texts::kMsgCannotOpenOrCreate);
    system().ExitProcess(-1);
}

void CPelumoDlg::RefreshCategories() {
    winsys::ComboBox& combo = Categories();
    combo.ResetContent();
    VekHandle handle{};
    OpenOrExit(&handle);
    if (vek_find(&handle, kCategoryGroup) == VEK_OK) {
        do {
            CategoryRecord record;
            if (read_current_category(&handle, &record) != VEK_OK) {
                vek_close(&handle);
                system().AppAlert(texts::kMsgComboRefreshFailed);
                return;
            }
            combo.AddString(field_text(record.name, kNameSize));
        } while (vek_next(&handle) == VEK_OK);
    }
    vek_close(&handle);
}

void CPelumoDlg::RefreshWords() {
    winsys::ListBox& list = Words();
    list.ResetContent();
    const int selection = Categories().GetCurSel();
    if (selection == -1) return;
    int32_t id = 0;
    if (category_id_at(selection, &id) != VEK_OK) {
        system().AppAlert(texts::kMsgListRefreshFailed);
        return;
    }
    VekHandle handle{};
    OpenOrExit(&handle);
    // One placeholder per record; the records are read only when painted.
    if (vek_find(&handle, id) == VEK_OK) {
        do {
            list.AddString();
        } while (vek_next(&handle) == VEK_OK);
    }
    vek_close(&handle);
}

void CPelumoDlg::OnSelchangeCategory() {
    RefreshWords();
    Words().SetCurSel(0);
}

void CPelumoDlg::OnSysCommand(uint32_t id, intptr_t param) {
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about(this);
        about.DoModal();
    } else {
        Dialog::OnSysCommand(id, param);
    }
}

void CPelumoDlg::OnPaint(winsys::Surface& dc) {
    if (!window()->IsIconic()) return;  // the window system paints the controls
    dc.EraseIconBackground();
    const winsys::Rect client = window()->ClientRect();
    const int x = (client.width() - system().IconWidth() + 1) / 2;
    const int y = (client.height() - system().IconHeight() + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

winsys::Icon CPelumoDlg::OnQueryDragIcon() { return m_hIcon; }

void CPelumoDlg::OnDrawItem(int control_id, winsys::DrawItem* item) {
    if (control_id != IDC_WORD_LIST) return;
    if (item->itemAction & winsys::ODA_DRAWENTIRE) {
        item->hDC->FillRect(item->rcItem);
        DrawWordItem(item);
        if (item->itemState & winsys::ODS_SELECTED) item->hDC->InvertRect(item->rcItem);
        if (item->itemState & winsys::ODS_FOCUS) item->hDC->DrawFocusRect(item->rcItem);
    } else {
        // A selection or focus change toggles what is already drawn.
        if (item->itemAction & winsys::ODA_SELECT) item->hDC->InvertRect(item->rcItem);
        if (item->itemAction & winsys::ODA_FOCUS) item->hDC->DrawFocusRect(item->rcItem);
    }
}

void CPelumoDlg::DrawWordItem(winsys::DrawItem* item) {
    const int selection = Categories().GetCurSel();
    if (selection == -1) return;
    int32_t id = 0;
    if (category_id_at(selection, &id) != VEK_OK) return;
    VekHandle handle{};
    OpenOrExit(&handle);
    if (seek_record(&handle, id, item->itemID) != VEK_OK) {
        vek_close(&handle);
        return;
    }
    WordRecord record;
    const int32_t rc = read_current_word(&handle, &record);
    vek_close(&handle);
    if (rc != VEK_OK) return;

    const winsys::Rect& r = item->rcItem;
    item->hDC->DrawText(field_text(record.title, kNameSize), {r.left + 5, r.top + 3, r.left + 80, r.bottom},
                        winsys::DT_BOTTOM);
    item->hDC->DrawText(field_text(record.body, kBodySize), {r.left + 85, r.top + 3, r.left + 290, r.bottom},
                        winsys::DT_BOTTOM);
}

bool CPelumoDlg::PreTranslateMessage(const winsys::Message& msg) {
    if (msg.message == winsys::WM_KEYDOWN) {
        if (msg.key == winsys::VK_UP) {
            SelectPreviousWord();
            return true;
        }
        if (msg.key == winsys::VK_DOWN) {
            SelectNextWord();
            return true;
        }
    }
    return Dialog::PreTranslateMessage(msg);
}

void CPelumoDlg::SelectNextWord() {
    winsys::ListBox& list = Words();
    const int s = list.GetCurSel();
    const int n = list.GetCount();
    list.SetCurSel(s + 1 < n ? s + 1 : 0);
}

void CPelumoDlg::SelectPreviousWord() {
    winsys::ListBox& list = Words();
    const int s = list.GetCurSel();
    const int n = list.GetCount();
    list.SetCurSel(s - 1 >= 0 ? s - 1 : n - 1);
}
