// The commands of the "分類" group: add, rename and delete a category.
#include <cstring>

#include "catalogue/catalogue.h"
#include "ui/commands.h"
#include "ui/entry_dialogs.h"
#include "ui/pelumo_dlg.h"
#include "ui/resource.h"
#include "ui/texts.h"

using winsys::Buttons;
using winsys::IDCANCEL;
using winsys::system;

bool open_for_writing(VekHandle* handle) {
    return vek_open(kDataFileName, VEK_MODE_READWRITE, handle) == VEK_OK ||
           vek_create(kDataFileName, handle) == VEK_OK;
}

void CPelumoDlg::OnCategoryAdd() {
    CategoryRecord record{};
    CAddCategoryDlg dlg(this, record.name);
    if (dlg.DoModal() == IDCANCEL) return;

    int32_t id = 0;
    if (next_category_id(&id) != VEK_OK) {
        system().AppAlert(texts::kMsgCategoryAddFailed);
        return;
    }
    record.id = id;

    VekHandle handle{};
    if (!open_for_writing(&handle)) {
        system().MessageBox(this, texts::kMsgCannotOpenOrCreate, texts::kCaptionCategoryAdd, Buttons::Ok);
        return;
    }
    uint8_t bytes[kCategoryRecordSize];
    encode_category(record, bytes);
    if (vek_insert(&handle, kCategoryGroup, kCategoryRecordSize, bytes) != VEK_OK) {
        vek_close(&handle);
        system().AppAlert(texts::kMsgCategoryAddFailed);
        return;
    }
    vek_close(&handle);

    RefreshCategories();
    winsys::ComboBox& combo = window()->Combo(IDC_CATEGORY_COMBO);
    combo.SetCurSel(combo.GetCount() - 1);
    RefreshWords();
}

void CPelumoDlg::OnCategoryEdit() {
    winsys::ComboBox& combo = window()->Combo(IDC_CATEGORY_COMBO);
    const int s = combo.GetCurSel();
    if (s == -1) return;

    char name[kNameSize];
    set_field(name, kNameSize, combo.GetLBText(s));
    CEditCategoryDlg dlg(this, name);
    if (dlg.DoModal() == IDCANCEL) return;
    if (rename_category(s, name) != VEK_OK) return;

    RefreshCategories();
    combo.SetCurSel(s);
}

int32_t CPelumoDlg::rename_category(int position, const char* name) {
    VekHandle handle{};
    if (vek_open(kDataFileName, VEK_MODE_READWRITE, &handle) != VEK_OK) {
        system().MessageBox(this, texts::kMsgCannotOpen, texts::kCaptionCategoryEdit, Buttons::Ok);
        return VEK_EINVAL;
    }
    CategoryRecord record;
    int32_t rc = seek_record(&handle, kCategoryGroup, position);
    if (rc == VEK_OK) rc = read_current_category(&handle, &record);
    if (rc == VEK_OK) {
        set_field(record.name, kNameSize, field_text(name, kNameSize));
        uint8_t bytes[kCategoryRecordSize];
        encode_category(record, bytes);
        rc = rewrite_current(&handle, bytes, kCategoryRecordSize);
    }
    vek_close(&handle);
    if (rc != VEK_OK) system().AppAlert(texts::kMsgCategoryEditFailed);
    return rc;
}

void CPelumoDlg::OnCategoryDelete() {
    winsys::ComboBox& combo = window()->Combo(IDC_CATEGORY_COMBO);
    const int s = combo.GetCurSel();
    if (s == -1) return;
    if (system().MessageBox(this, texts::kMsgConfirmCategoryDelete, texts::kCaptionConfirm, Buttons::OkCancel) ==
        IDCANCEL)
        return;
    if (delete_category(s) != VEK_OK) return;

    RefreshCategories();
    combo.SetCurSel(0);
    RefreshWords();
}

int32_t CPelumoDlg::delete_category(int position) {
    int32_t id = 0;
    int32_t rc = category_id_at(position, &id);
    if (rc != VEK_OK) {
        system().AppAlert(texts::kMsgCategoryDeleteFailed);
        return rc;
    }
    VekHandle handle{};
    if ((rc = vek_open(kDataFileName, VEK_MODE_READWRITE, &handle)) != VEK_OK) {
        system().MessageBox(this, texts::kMsgCannotOpen, texts::kCaptionCategoryDelete, Buttons::Ok);
        return rc;
    }
    // The words go first, from the front, so that an interrupted delete
    // leaves the category in place with fewer words. A damaged chain could
    // promote the same nodes again and again; no group holds more nodes
    // than the file.
    const int64_t most = handle.size / VEK_NODE_SIZE;
    int64_t deleted = 0;
    while ((rc = vek_find(&handle, id)) == VEK_OK) {
        if (++deleted > most) rc = VEK_EIO;
        if (rc == VEK_OK) rc = vek_delete(&handle);
        if (rc != VEK_OK) {
            vek_close(&handle);
            system().AppAlert(texts::kMsgCategoryDeleteFailed);
            return rc;
        }
    }
    // Only a group that is really gone lets the category go: were its words
    // merely unreadable, a category added later with the same id would
    // bring them back.
    if (rc == VEK_ENOTFOUND) rc = seek_record(&handle, kCategoryGroup, position);
    if (rc == VEK_OK) rc = vek_delete(&handle);
    vek_close(&handle);
    if (rc != VEK_OK) system().AppAlert(texts::kMsgCategoryDeleteFailed);
    return rc;
}
