#include "platform/qt/global_keys.h"

#include <QGuiApplication>

namespace quellon::qt {

std::unique_ptr<GlobalKeys> MakeGlobalKeys(QWidget& window) {
    const QString platform = QGuiApplication::platformName();
    if (platform == QStringLiteral("windows")) return MakeWindowsGlobalKeys(window);
#ifdef QUELLON_PORTAL_KEYS
    // A Wayland program hears no key outside its windows: only the desktop's portal can. Nor
    // does an X11 one under XWayland, where a key grabbed on the root window arrives only
    // while another X11 window has the focus.
    if (platform == QStringLiteral("wayland") ||
        (platform == QStringLiteral("xcb") && qEnvironmentVariableIsSet("WAYLAND_DISPLAY")))
        return MakePortalGlobalKeys(window);
#endif
#if !defined(Q_OS_WIN)
    if (platform == QStringLiteral("xcb")) return MakeX11GlobalKeys(window);
#endif
    return nullptr;
}

}  // namespace quellon::qt
