// Key combinations registered with the system (Windows), heard whichever window has the focus.
#pragma once

#include <functional>
#include <memory>
#include <optional>

namespace quellon::os {

// The modifiers of a hot key, as the system numbers them.
enum HotKeyModifier : unsigned {
    kHotKeyAlt = 0x1,
    kHotKeyControl = 0x2,
    kHotKeyShift = 0x4,
    kHotKeyWin = 0x8,
};

class SystemHotKeys {
  public:
    enum class Outcome { kTaken, kHeldElsewhere, kFailed };
    virtual ~SystemHotKeys() = default;
    // Holds `modifiers` + `virtualKey` under `id` (1 and up). A key held down is one press,
    // until it is let go.
    virtual Outcome Register(int id, unsigned modifiers, unsigned virtualKey) = 0;
    virtual void UnregisterAll() = 0;
};

// Null where the system keeps no such registry (all but Windows), or it cannot be reached.
// `pressed` runs on the thread that made it, from that thread's message loop, whichever loop
// runs it (a menu's, a dialog's).
std::unique_ptr<SystemHotKeys> MakeSystemHotKeys(std::function<void(int id)> pressed);

// The key that types `character` in the user's keyboard layout, and whether Shift goes with it;
// nothing where the layout has no such key (or the system no layouts).
struct CharacterKey {
    unsigned virtualKey;
    bool shift;
};
std::optional<CharacterKey> KeyTyping(char16_t character);

}  // namespace quellon::os
