#include "ui/app.h"

#include "ui/pelumo_dlg.h"

bool CPelumoApp::InitInstance() {
    CPelumoDlg dlg(nullptr);
    m_pMainWnd = &dlg;
    dlg.DoModal();
    m_pMainWnd = nullptr;
    // No message loop of our own: the application ends with the dialog.
    return false;
}
