#ifndef PELUMO_UI_ABOUT_DLG_H
#define PELUMO_UI_ABOUT_DLG_H

#include "ui/templates.h"

// The About box: template 100 and nothing of its own.
class CAboutDlg : public winsys::Dialog {
public:
    explicit CAboutDlg(winsys::Dialog* parent) : Dialog(kAboutTemplate, parent) {}
};

#endif
