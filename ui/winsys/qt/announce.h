// What a window says to a screen reader about a change away from the
// keyboard focus (a word selected from a button, a character refused in a
// field): a notification of the window, the focus left where it is.
#ifndef PELUMO_UI_WINSYS_QT_ANNOUNCE_H
#define PELUMO_UI_WINSYS_QT_ANNOUNCE_H

#include <QString>

class QWidget;

namespace winsys::qt {

// Says `text` as a notification of the window that holds `anywhere`, when
// an assistive technology listens. While that window is shown but not the
// active one (a box or dialog above it has just closed), the text waits
// until it is active again, so that what the returning focus says does not
// cut it off; only the latest text waits. A window not yet shown says
// nothing, nor does an empty text.
void Announce(QWidget* anywhere, const QString& text);

// The text the window of `anywhere` said last, or waits to say; "" when none.
QString AnnouncedText(const QWidget* anywhere);

}  // namespace winsys::qt

#endif
