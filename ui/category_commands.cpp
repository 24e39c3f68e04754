// The commands of the "分類" group: add, rename and delete a category.
#include <string>

#include "catalogue/collection.h"
#include "ui/command_texts.h"
#include "ui/entry_dialogs.h"
#include "ui/pelumo_dlg.h"
#include "ui/resource.h"
#include "ui/texts.h"

using winsys::Buttons;
using winsys::IDCANCEL;
using winsys::system;

void CPelumoDlg::OnCategoryAdd() {
    if (RefuseWithoutFile(kCategoryAddTexts)) return;
    char name[kNameSize] = {};
    CAddCategoryDlg dlg(this, name);
    if (dlg.DoModal() == IDCANCEL) return;

    if (Report(kCategoryAddTexts, collection::add_category(kDataFileName, field_text(name, kNameSize)))) return;
    RefreshCategories();
    winsys::ComboBox& combo = window()->Combo(IDC_CATEGORY_COMBO);
    combo.SetCurSel(combo.GetCount() - 1);
    RefreshWords();
}

void CPelumoDlg::OnCategoryEdit() {
    const collection::CategoryAt shown = ShownCategory();
    if (shown.position == -1) return;
    if (RefuseWithoutFile(kCategoryEditTexts)) return;

    winsys::ComboBox& combo = window()->Combo(IDC_CATEGORY_COMBO);
    char name[kNameSize];
    set_field(name, kNameSize, combo.GetLBText(shown.position));
    CEditCategoryDlg dlg(this, name);
    if (dlg.DoModal() == IDCANCEL) return;

    if (Report(kCategoryEditTexts, collection::rename_category(kDataFileName, shown, field_text(name, kNameSize))))
        return;
    RefreshCategories();
    combo.SetCurSel(shown.position);
}

void CPelumoDlg::OnCategoryDelete() {
    const collection::CategoryAt shown = ShownCategory();
    if (shown.position == -1) return;
    if (RefuseWithoutFile(kCategoryDeleteTexts)) return;
    // The box names the category and says how many words go with it: the
    // words the list shows, which the delete checks are still the file's.
    const size_t words = m_listedCategory == shown.id ? m_wordNodes.size() : 0;
    std::string detail = std::string(texts::kDetailCategoryDelete) +
                         window()->Combo(IDC_CATEGORY_COMBO).GetLBText(shown.position) + texts::kDetailNameEnd + "\n";
    detail += words == 0 ? std::string(texts::kDetailNoWords)
                         : texts::kDetailWordsGoBefore + std::to_string(words) + texts::kDetailWordsGoAfter;
    if (system().Confirm(this, texts::kMsgConfirmCategoryDelete, texts::kCaptionConfirm, detail) == IDCANCEL) return;

    if (Report(kCategoryDeleteTexts, collection::delete_category(kDataFileName, shown))) return;
    RefreshCategories();
    window()->Combo(IDC_CATEGORY_COMBO).SetCurSel(0);
    RefreshWords();
}
