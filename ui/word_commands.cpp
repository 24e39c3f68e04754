// The commands of the "単語" group and the copy button.
#include <cstring>

#include "catalogue/catalogue.h"
#include "catalogue/sjis.h"
#include "ui/commands.h"
#include "ui/entry_dialogs.h"
#include "ui/pelumo_dlg.h"
#include "ui/resource.h"
#include "ui/texts.h"

using winsys::Buttons;
using winsys::IDCANCEL;
using winsys::system;

void CPelumoDlg::OnWordAdd() {
    winsys::ComboBox& combo = window()->Combo(IDC_CATEGORY_COMBO);
    const int c = combo.GetCurSel();
    if (c == -1) return;

    WordRecord record{};
    CAddWordDlg dlg(this, record.title, record.body);
    if (dlg.DoModal() == IDCANCEL) return;

    int32_t id = 0;
    if (category_id_at(c, &id) != VEK_OK) {
        system().AppAlert(texts::kMsgWordAddFailed);
        return;
    }
    VekHandle handle{};
    if (!open_for_writing(&handle)) {
        system().MessageBox(this, texts::kMsgCannotOpenOrCreate, texts::kCaptionWordAdd, Buttons::Ok);
        return;
    }
    if (vek_insert(&handle, id, kWordRecordSize, &record) != VEK_OK) {
        vek_close(&handle);
        system().AppAlert(texts::kMsgWordAddFailed);
        return;
    }
    vek_close(&handle);

    RefreshWords();
    winsys::ListBox& list = window()->List(IDC_WORD_LIST);
    list.SetCurSel(list.GetCount() - 1);
}

void CPelumoDlg::OnWordEdit() {
    const int c = window()->Combo(IDC_CATEGORY_COMBO).GetCurSel();
    if (c == -1) return;
    winsys::ListBox& list = window()->List(IDC_WORD_LIST);
    const int w = list.GetCurSel();
    if (w == -1) return;

    int32_t id = 0;
    if (category_id_at(c, &id) != VEK_OK) {
        system().AppAlert(texts::kMsgWordEditFailed);
        return;
    }
    // The file stays open read-write, with the cursor on the word, while
    // the dialog is up; paints in the meantime open it again read-only.
    VekHandle handle{};
    if (!open_for_writing(&handle)) {
        system().MessageBox(this, texts::kMsgCannotOpenOrCreate, texts::kCaptionWordEdit, Buttons::Ok);
        return;
    }
    WordRecord record;
    if (seek_record(&handle, id, w) != VEK_OK || read_current_word(&handle, &record) != VEK_OK) {
        vek_close(&handle);
        return;
    }
    CEditWordDlg dlg(this, record.title, record.body);
    if (dlg.DoModal() == IDCANCEL) {
        vek_close(&handle);
        return;
    }
    const int32_t rc = rewrite_current(&handle, &record, kWordRecordSize);
    vek_close(&handle);
    if (rc != VEK_OK) {
        system().AppAlert(texts::kMsgWordEditFailed);
        return;
    }
    RefreshWords();
    list.SetCurSel(w);
}

void CPelumoDlg::OnWordDelete() {
    const int c = window()->Combo(IDC_CATEGORY_COMBO).GetCurSel();
    if (c == -1) return;
    winsys::ListBox& list = window()->List(IDC_WORD_LIST);
    const int w = list.GetCurSel();
    if (w == -1) return;
    if (system().MessageBox(this, texts::kMsgConfirmWordDelete, texts::kCaptionConfirm, Buttons::OkCancel) == IDCANCEL)
        return;

    int32_t id = 0;
    if (category_id_at(c, &id) != VEK_OK) {
        system().AppAlert(texts::kMsgWordDeleteFailed);
        return;
    }
    VekHandle handle{};
    if (vek_open(kDataFileName, VEK_MODE_READWRITE, &handle) != VEK_OK) {
        system().MessageBox(this, texts::kMsgCannotOpenShort, texts::kCaptionWordDelete, Buttons::Ok);
        return;
    }
    int32_t rc = seek_record(&handle, id, w);
    if (rc == VEK_OK) rc = vek_delete(&handle);
    vek_close(&handle);
    if (rc != VEK_OK) {
        system().AppAlert(texts::kMsgWordDeleteFailed);
        return;
    }
    RefreshWords();
    const int n = list.GetCount();
    list.SetCurSel(w < n ? w : w - 1);
}

void CPelumoDlg::OnCopyBody() {
    const int c = window()->Combo(IDC_CATEGORY_COMBO).GetCurSel();
    if (c == -1) return;
    const int w = window()->List(IDC_WORD_LIST).GetCurSel();
    if (w == -1) return;

    int32_t id = 0;
    if (category_id_at(c, &id) != VEK_OK) {
        system().AppAlert(texts::kMsgCopyFailed);
        return;
    }
    VekHandle handle{};
    if (vek_open(kDataFileName, VEK_MODE_READONLY, &handle) != VEK_OK) {
        system().MessageBox(this, texts::kMsgCannotOpenShort, texts::kCaptionClipboard, Buttons::Ok);
        return;
    }
    if (seek_record(&handle, id, w) != VEK_OK) {
        vek_close(&handle);
        return;
    }
    WordRecord record;
    const int32_t rc = read_current_word(&handle, &record);
    vek_close(&handle);
    if (rc != VEK_OK) {
        system().AppAlert(texts::kMsgCopyFailed);
        return;
    }

    // The body, at most 127 bytes and never half a character, always
    // followed by a zero in the 128-byte block.
    winsys::MemoryBlock* block = winsys::GlobalAlloc(kBodySize);
    if (block == nullptr) return;
    const std::string_view body = field_text(record.body, kBodySize);
    std::memcpy(winsys::GlobalLock(block), body.data(), sjis::fit(body, kBodySize - 1));
    winsys::GlobalUnlock(block);

    if (!system().OpenClipboard(this)) {
        winsys::GlobalFree(block);
        return;
    }
    const bool handed_over = system().EmptyClipboard() && system().SetClipboardText(block);
    system().CloseClipboard();
    if (!handed_over) {
        winsys::GlobalFree(block);
        return;
    }
    system().MessageBox(this, texts::kMsgCopied, texts::kCaptionConfirm, Buttons::Ok);
}
