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
    CompleteWords();
    if (RefuseWithoutFile(kCategoryAddTexts)) return;
    char name[kNameSize] = {};
    // Only a window that shows no file yet has one created: a name typed
    // for the file shown would otherwise start a new, empty one.
    const bool create = !m_categoriesFile.set();
    // A change that fails opens the dialog again with the name typed, under
    // the failure's message, until it goes through or is cancelled.
    for (bool again = false;; again = true) {
        CAddCategoryDlg dlg(this, name, again);
        if (dlg.DoModal() == IDCANCEL) return;
        const collection::Status status =
            collection::add_category(kDataFileName, field_text(name, kNameSize), nullptr, create);
        if (!Report(kCategoryAddTexts, status)) break;
    }
    RefreshCategories();
    winsys::ComboBox& combo = window()->Combo(IDC_CATEGORY_COMBO);
    combo.SetCurSel(combo.GetCount() - 1);
    RefreshWords();
}

void CPelumoDlg::OnCategoryEdit() {
    CompleteWords();
    const collection::CategoryAt shown = ShownCategory();
    if (shown.position == -1) return;
    if (RefuseWithoutFile(kCategoryEditTexts)) return;

    winsys::ComboBox& combo = window()->Combo(IDC_CATEGORY_COMBO);
    char name[kNameSize];
    set_field(name, kNameSize, combo.GetLBText(shown.position));
    // As for an add: a failed change opens the dialog again with the name
    // typed.
    for (;;) {
        CEditCategoryDlg dlg(this, name);
        if (dlg.DoModal() == IDCANCEL) return;
        const collection::Status status = collection::rename_category(kDataFileName, shown, field_text(name, kNameSize));
        if (!Report(kCategoryEditTexts, status)) break;
    }
    RefreshCategories();
    combo.SetCurSel(shown.position);
}

void CPelumoDlg::OnCategoryDelete() {
    CompleteWords();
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
