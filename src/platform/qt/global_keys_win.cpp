// Shortcuts on Windows: hot keys registered with the system. Built on every system, so that each
// build checks it; only Windows has the registry (platform/os/hot_keys.h).
#include "platform/os/hot_keys.h"
#include "platform/qt/global_key_rules.h"
#include "platform/qt/global_keys.h"

namespace quellon::qt {
namespace {

using os::SystemHotKeys;

// The id the system knows bound_[index] by.
int IdOf(std::size_t index) { return static_cast<int>(index) + 1; }

class WindowsGlobalKeys final : public GlobalKeys {
  public:
    WindowsGlobalKeys() : system_(os::MakeSystemHotKeys([this](int id) { Fire(id); })) {}

    bool Reached() const { return system_ != nullptr; }

    void Bind(const std::vector<GlobalKey>& keys) override {
        system_->UnregisterAll();
        bound_ = keys;
        // A copy: a handler told of the outcome may bind anew.
        const std::vector<GlobalKey> asked = bound_;
        TakeEach(*this, asked, [&](std::size_t index) { return Register(index); });
    }

  private:
    // Why bound_[index] is not held, or empty when it is.
    std::string Register(std::size_t index) {
        const WindowsHotKey hot = WindowsHotKeyOf(bound_[index].keys, &os::KeyTyping);
        if (hot.key == 0) return kNoSuchKey;
        switch (system_->Register(IdOf(index), hot.modifiers, hot.key)) {
            case SystemHotKeys::Outcome::kTaken:
                return {};
            case SystemHotKeys::Outcome::kHeldElsewhere:
                return kHeldElsewhere;
            case SystemHotKeys::Outcome::kFailed:
                break;
        }
        return kNoSuchKey;
    }

    void Fire(int id) {
        const auto index = static_cast<std::size_t>(id - 1);
        if (id < 1 || index >= bound_.size() || !activated) return;
        const std::string name = bound_[index].id;  // the handler may bind anew
        activated(name);
    }

    std::vector<GlobalKey> bound_;
    std::unique_ptr<SystemHotKeys> system_;  // last: gone first, so no press comes after
};

}  // namespace

std::unique_ptr<GlobalKeys> MakeWindowsGlobalKeys(QWidget&) {
    auto keys = std::make_unique<WindowsGlobalKeys>();
    if (!keys->Reached()) return nullptr;
    return keys;
}

}  // namespace quellon::qt
