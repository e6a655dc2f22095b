// Keys that reach the board while another program has the focus. One listener a platform (X11
// and XWayland, Windows, a Wayland desktop's shortcuts portal) behind this interface: the window
// asks for combinations by the names of their actions and hears which one was pressed; it never
// learns how the key arrived.
#pragma once

#include <QKeyCombination>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace quellon::qt {

struct GlobalKey {
    std::string id;  // the action's name (actions.h)
    QKeyCombination keys;
};

class GlobalKeys {
  public:
    virtual ~GlobalKeys() = default;
    // Replaces every combination held with `keys`. Each one taken is reported through `taken`,
    // each refused through `refused` with a reason for the user; either may come later (a
    // desktop may ask its user first), or from inside this call.
    virtual void Bind(const std::vector<GlobalKey>& keys) = 0;

    // On the window's thread.
    std::function<void(const std::string& id)> activated;
    std::function<void(const std::string& id)> taken;
    std::function<void(const std::string& id, const std::string& why)> refused;
};

// The listener for the platform the application runs on, or nullptr where there is none: then
// the keys work while the board has the focus, and the command line from anywhere. A listener
// ends before the application does.
std::unique_ptr<GlobalKeys> MakeGlobalKeys(QWidget& window);

// The desktop's GlobalShortcuts portal on the session bus (Linux); nullptr with no session bus.
// A bus without the portal answers every Bind with refusals that name the command line.
std::unique_ptr<GlobalKeys> MakePortalGlobalKeys(QWidget& window);

// Each system's own, nullptr where it does not apply (another platform, no connection).
std::unique_ptr<GlobalKeys> MakeX11GlobalKeys(QWidget& window);
std::unique_ptr<GlobalKeys> MakeWindowsGlobalKeys(QWidget& window);

}  // namespace quellon::qt
