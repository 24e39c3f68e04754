// The application object: runs the main dialog and ends.
#ifndef PELUMO_UI_APP_H
#define PELUMO_UI_APP_H

#include "ui/winsys/winsys.h"

class CPelumoApp : public winsys::App {
public:
    bool InitInstance() override;
};

#endif
