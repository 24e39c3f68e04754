#include "ui/app.h"

#include "catalogue/catalogue.h"
#include "ui/pelumo_dlg.h"

bool CPelumoApp::InitInstance() {
    CPelumoDlg dlg(nullptr);
    dlg.DoModal();
    // No message loop of our own: the application ends with the dialog.
    return false;
}

const char* CPelumoApp::DataFile() const { return kDataFileName; }
