#include "ui/winsys/qt/icons.h"

#include <QPixmap>

// The resources of a static library have to be registered by hand.
static void RegisterIconResources() { Q_INIT_RESOURCE(pelumo); }

namespace winsys::qt {
namespace {

constexpr int kMainIcon = 128;

QIcon MainIcon() {
    RegisterIconResources();
    QIcon icon(QStringLiteral(":/pelumo/pelumo.svg"));
    if (icon.pixmap(kIconSize, kIconSize).isNull()) {
        // No SVG support installed: the drawn sizes.
        icon = QIcon();
        for (int size : {16, 24, 32, 48, 64, 128, 256}) {
            icon.addFile(QStringLiteral(":/pelumo/pelumo-%1.png").arg(size), QSize(size, size));
        }
    }
    return icon;
}

}  // namespace

bool HasIcon(int resource_id) { return resource_id == kMainIcon; }

QIcon IconFor(Icon icon) {
    if (!HasIcon(icon.resource_id)) return {};
    // Built on each call: a QIcon kept past the application object would
    // outlive the image plugins it depends on.
    return MainIcon();
}

}  // namespace winsys::qt
