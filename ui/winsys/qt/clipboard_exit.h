// What becomes of the copied text when the program ends.
#ifndef PELUMO_UI_WINSYS_QT_CLIPBOARD_EXIT_H
#define PELUMO_UI_WINSYS_QT_CLIPBOARD_EXIT_H

namespace winsys::qt {

// How the program is ending.
enum class Ending {
    // InitInstance returned; the QApplication will be destroyed, and on X11
    // Qt then hands the clipboard to a clipboard manager (SAVE_TARGETS).
    Normal,
    // The process ends at once, without tearing Qt down.
    Immediate,
};

// Call as the program ends. When the CLIPBOARD holds text that this program
// copied and nobody else will keep it, hands it to a keeper process
// (clipkeep) so that it stays pasteable after the program is gone. Nothing
// happens when the program does not own the clipboard, when the text is
// empty, or, ending normally on X11, when a clipboard manager owns the
// CLIPBOARD_MANAGER selection (Qt's own hand-over serves it). On a normal
// end it then lets Qt see the keeper take the clipboard, for at most a
// second. Never shows anything; a keeper that cannot start changes nothing.
void KeepClipboardAtExit(Ending ending);

}  // namespace winsys::qt

#endif
