// The four entry dialogs. Each works on text buffers owned by the calling
// command: it presets its edits from them (edit variants, and an add dialog
// opened again with what was typed into it before) and writes them back
// only when the user presses OK; Cancel leaves them as they were.
#ifndef PELUMO_UI_ENTRY_DIALOGS_H
#define PELUMO_UI_ENTRY_DIALOGS_H

#include "catalogue/catalogue.h"
#include "ui/templates.h"

// The edits take exactly what the buffers keep: a field's bytes less its
// terminator (63 for a name or a title, 127 for a body), counted in
// Shift_JIS bytes.
inline constexpr int kNameLimit = kNameSize - 1;
inline constexpr int kBodyLimit = kBodySize - 1;

// Category name dialogs; `name` holds 64 bytes.
class CNameDlg : public winsys::Dialog {
public:
    CNameDlg(const winsys::DialogTemplate& tmpl, winsys::Dialog* parent, char* name, bool preset)
        : Dialog(tmpl, parent), name_(name), preset_(preset) {}
    bool OnInitDialog() override;
    void OnOK() override;

private:
    char* name_;
    bool preset_;
};

class CAddCategoryDlg : public CNameDlg {
public:
    // `again`: the buffer holds what was typed in an earlier run, whose
    // change failed; the edit starts from it.
    CAddCategoryDlg(winsys::Dialog* parent, char* name, bool again = false)
        : CNameDlg(kAddCategoryTemplate, parent, name, again) {}
};

class CEditCategoryDlg : public CNameDlg {
public:
    CEditCategoryDlg(winsys::Dialog* parent, char* name) : CNameDlg(kEditCategoryTemplate, parent, name, true) {}
};

// Word dialogs; `title` holds 64 bytes, `body` 128.
class CWordDlg : public winsys::Dialog {
public:
    CWordDlg(const winsys::DialogTemplate& tmpl, winsys::Dialog* parent, char* title, char* body, bool preset)
        : Dialog(tmpl, parent), title_(title), body_(body), preset_(preset) {}
    bool OnInitDialog() override;
    void OnOK() override;

private:
    char* title_;
    char* body_;
    bool preset_;
};

class CAddWordDlg : public CWordDlg {
public:
    // `again`: as for CAddCategoryDlg.
    CAddWordDlg(winsys::Dialog* parent, char* title, char* body, bool again = false)
        : CWordDlg(kAddWordTemplate, parent, title, body, again) {}
};

class CEditWordDlg : public CWordDlg {
public:
    CEditWordDlg(winsys::Dialog* parent, char* title, char* body)
        : CWordDlg(kEditWordTemplate, parent, title, body, true) {}
};

#endif
