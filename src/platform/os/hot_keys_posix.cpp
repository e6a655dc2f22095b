#include "platform/os/hot_keys.h"

namespace quellon::os {

// Global keys on X11 and Wayland go through the display's own connection (src/platform/qt).
std::unique_ptr<SystemHotKeys> MakeSystemHotKeys(std::function<void(int)>) { return nullptr; }

std::optional<CharacterKey> KeyTyping(char16_t) { return std::nullopt; }

}  // namespace quellon::os
