// What the board tells the desktop's GlobalShortcuts portal, and what it says when it refuses.
#pragma once

#include <QDBusArgument>
#include <QKeyCombination>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <string>
#include <string_view>

namespace quellon::qt {

// The portal's id for a NAME: ASCII, and the same in every run, so that a desktop that keeps
// what its user chose for a shortcut finds it again at the next start.
std::string PortalShortcutId(std::string_view name);

// `keys` written as desktops write a shortcut's trigger ("CTRL+ALT+1"); "" for a key they
// have no name for, which the desktop then asks its user for.
std::string PortalTrigger(QKeyCombination keys);

// One shortcut as the portal's methods and answers carry it, D-Bus type (sa{sv}).
struct PortalShortcut {
    QString id;
    QVariantMap properties;  // description, preferred_trigger; trigger_description in answers
};
QDBusArgument& operator<<(QDBusArgument& out, const PortalShortcut& shortcut);
const QDBusArgument& operator>>(const QDBusArgument& in, PortalShortcut& shortcut);
// Makes PortalShortcut and its lists known to Qt's D-Bus module; more calls do nothing more.
void RegisterPortalTypes();

// The reasons a shortcut is refused, for the menu.
inline constexpr std::string_view kNoShortcutsPortal =
    "桌面没有全局快捷键门户：请在桌面的键盘设置中把命令 quellon --play 名称 绑定到按键";
inline constexpr std::string_view kDesktopDeclined = "桌面没有接受此快捷键";
inline constexpr std::string_view kDesktopCancelled = "已在桌面的对话框中取消";
inline constexpr std::string_view kPortalFailed = "桌面的快捷键门户出错";

}  // namespace quellon::qt

Q_DECLARE_METATYPE(quellon::qt::PortalShortcut)
