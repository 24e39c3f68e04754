#include "ui/entry_dialogs.h"

#include <cstring>

#include "catalogue/catalogue.h"
#include "ui/resource.h"

namespace {

// Takes an edit's text into a whole field: the text, its terminator, and
// zeros to the end, so that nothing of an earlier text stays behind it.
void take_text(winsys::Edit& edit, char* field, int size) {
    std::memset(field, 0, static_cast<size_t>(size));
    edit.GetWindowText(field, size);
}

}  // namespace

bool CNameDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    winsys::Edit& edit = window()->EditField(IDC_NAME_EDIT);
    if (preset_) edit.SetWindowText(field_text(name_, kNameSize));
    edit.LimitText(kNameLimit);
    edit.SetFocus();
    return false;  // the focus has been set
}

void CNameDlg::OnOK() {
    take_text(window()->EditField(IDC_NAME_EDIT), name_, kNameSize);
    Dialog::OnOK();
}

bool CWordDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    winsys::Edit& title = window()->EditField(IDC_TITLE_EDIT);
    winsys::Edit& body = window()->EditField(IDC_BODY_EDIT);
    if (preset_) {
        title.SetWindowText(field_text(title_, kNameSize));
        body.SetWindowText(field_text(body_, kBodySize));
    }
    title.LimitText(kNameLimit);
    body.LimitText(kBodyLimit);
    title.SetFocus();
    return false;
}

void CWordDlg::OnOK() {
    take_text(window()->EditField(IDC_TITLE_EDIT), title_, kNameSize);
    take_text(window()->EditField(IDC_BODY_EDIT), body_, kBodySize);
    Dialog::OnOK();
}
