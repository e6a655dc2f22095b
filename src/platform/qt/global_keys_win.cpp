// Shortcuts on Windows: hot keys registered with the system. Built on every system, so that each
// build checks it; only Windows has the registry (platform/os/hot_keys.h).
#include "platform/os/hot_keys.h"
#include "platform/qt/global_key_rules.h"
#include "platform/qt/global_keys.h"

namespace quellon::qt {
namespace {

using os::SystemHotKeys;

// The modifiers and virtual key RegisterHotKey takes for a combination; a key of 0 when none.
struct HotKey {
    unsigned modifiers = 0;
    unsigned key = 0;
};

HotKey HotKeyOf(QKeyCombination keys) {
    HotKey hot;
    const Qt::KeyboardModifiers modifiers = keys.keyboardModifiers();
    const int key = keys.key();
    const bool letterOrDigit =
        (key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9);
    // Punctuation where the user's layout has it, with the Shift it may need there.
    if (!letterOrDigit && !modifiers.testFlag(Qt::KeypadModifier) && key > Qt::Key_Space &&
        key <= Qt::Key_AsciiTilde) {
        if (const auto typing = os::KeyTyping(static_cast<char16_t>(key))) {
            hot.key = typing->virtualKey;
            if (typing->shift) hot.modifiers |= os::kHotKeyShift;
        }
    }
    if (hot.key == 0) hot.key = VirtualKeyOf(keys);
    if (modifiers.testFlag(Qt::ShiftModifier)) hot.modifiers |= os::kHotKeyShift;
    if (modifiers.testFlag(Qt::ControlModifier)) hot.modifiers |= os::kHotKeyControl;
    if (modifiers.testFlag(Qt::AltModifier)) hot.modifiers |= os::kHotKeyAlt;
    if (modifiers.testFlag(Qt::MetaModifier)) hot.modifiers |= os::kHotKeyWin;
    return hot;
}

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
        const HotKey hot = HotKeyOf(bound_[index].keys);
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
