#include "platform/qt/global_keys.h"

#include <QGuiApplication>

namespace quellon::qt {

std::unique_ptr<GlobalKeys> MakeGlobalKeys(QWidget& window) {
#ifdef QUELLON_PORTAL_KEYS
    // A Wayland program hears no key outside its windows: only the desktop's portal can.
    if (QGuiApplication::platformName() == QStringLiteral("wayland"))
        return MakePortalGlobalKeys(window);
#else
    (void)window;
#endif
    return nullptr;
}

}  // namespace quellon::qt
