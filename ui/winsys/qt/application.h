// Settings of the QApplication that the program's windows rely on.
#ifndef PELUMO_UI_WINSYS_QT_APPLICATION_H
#define PELUMO_UI_WINSYS_QT_APPLICATION_H

namespace winsys::qt {

// Call once the QApplication exists: the Japanese dialog font for every
// window (message boxes included), Qt's own texts (edit menus, scroll bar
// menus) in Japanese where the translations are installed, and no quitting
// when the last window closes (the program ends when InitInstance returns).
void SetUpApplication();

}  // namespace winsys::qt

#endif
