// Icon resources by number.
#ifndef PELUMO_UI_WINSYS_QT_ICONS_H
#define PELUMO_UI_WINSYS_QT_ICONS_H

#include <QIcon>

#include "ui/winsys/winsys.h"

namespace winsys::qt {

inline constexpr int kIconSize = 32;

// Whether an icon of that number exists.
bool HasIcon(int resource_id);

// The image of an icon; a null QIcon when there is none.
QIcon IconFor(Icon icon);

}  // namespace winsys::qt

#endif
