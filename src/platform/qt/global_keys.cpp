#include "platform/qt/global_keys.h"

#include <QGuiApplication>

namespace quellon::qt {

std::unique_ptr<GlobalKeys> MakeGlobalKeys(QWidget& window) {
    const QString platform = QGuiApplication::platformName();
    if (platform == QStringLiteral("windows")) return MakeWindowsGlobalKeys(window);
#if !defined(Q_OS_WIN)
    if (platform == QStringLiteral("xcb")) return MakeX11GlobalKeys(window);
#endif
    return nullptr;
}

}  // namespace quellon::qt
