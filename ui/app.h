// The application object: runs the main dialog and ends. One window per
// collection: the data file is what tells one collection from another.
#ifndef PELUMO_UI_APP_H
#define PELUMO_UI_APP_H

#include "ui/winsys/winsys.h"

class CPelumoApp : public winsys::App {
public:
    bool InitInstance() override;
    const char* DataFile() const override;
};

#endif
