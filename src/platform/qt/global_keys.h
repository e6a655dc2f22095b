// Shortcuts heard while another program has the focus.
#pragma once

#include <QKeyCombination>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quellon::qt {

struct GlobalKey {
    std::string id;  // a button's name, or "暂停", "全部停止"
    QKeyCombination keys;
};

class GlobalKeys {
  public:
    virtual ~GlobalKeys() = default;
    // Replaces every combination held with `keys`. Each one taken is reported through
    // `taken`, each refused through `refused` with a reason for the menu (for example
    // "另一个程序已占用此快捷键"); either may come later (a desktop may ask its user first).
    virtual void Bind(const std::vector<GlobalKey>& keys) = 0;
    std::function<void(const std::string& id)> activated;  // on the UI thread
    std::function<void(const std::string& id)> taken;
    std::function<void(const std::string& id, const std::string& why)> refused;
};

// The listener for the platform the application runs on (xcb, windows, wayland with the
// portal), or nullptr where there is none. `window` is the board's window. A listener ends
// before the application does.
std::unique_ptr<GlobalKeys> MakeGlobalKeys(QWidget& window);

// Each system's own, nullptr where it does not apply (another platform, no connection).
std::unique_ptr<GlobalKeys> MakeX11GlobalKeys(QWidget& window);
std::unique_ptr<GlobalKeys> MakeWindowsGlobalKeys(QWidget& window);
std::unique_ptr<GlobalKeys> MakePortalGlobalKeys(QWidget& window);

}  // namespace quellon::qt
