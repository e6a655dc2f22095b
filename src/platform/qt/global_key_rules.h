// How a key combination is named to each system's keyboard, and the rules the global listeners
// follow, apart from any display so that tests reach them.
#pragma once

#include <QKeyCombination>
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/os/hot_keys.h"
#include "platform/qt/global_keys.h"

namespace quellon::qt {

// Why a listener refuses a combination, as the menu says it.
inline constexpr const char* kHeldElsewhere = "另一个程序已占用此快捷键";
inline constexpr const char* kHeldByAnotherButton = "已被另一个按钮使用";
inline constexpr const char* kNoSuchKey = "这个键不能用作全局快捷键";
inline constexpr const char* kNotOnKeyboard = "当前键盘上没有这个键";
inline constexpr const char* kSwitchesConsole = "Ctrl+Alt+F1…F12 用于切换控制台";

// What a listener's Bind does once it has let go of what it held: asks `take` for each of `keys`
// in order (its answer: why not, empty when taken), refusing at once a combination that an
// earlier one already has; then reports each through the listener's `taken` and `refused`, once
// every one has been asked, so that a handler sees the listener as the list leaves it.
void TakeEach(const GlobalKeys& listener, const std::vector<GlobalKey>& keys,
              const std::function<std::string(std::size_t index)>& take);

// The X keysym of the combination's key (the keypad's own when it has Qt::KeypadModifier);
// 0 for a key the table does not know.
std::uint32_t KeysymOf(QKeyCombination keys);

// The Windows virtual-key code of the combination's key; 0 for a key the table does not know.
// Punctuation is given as a US keyboard places it: the listener asks the user's layout first.
unsigned VirtualKeyOf(QKeyCombination keys);

// What Windows' RegisterHotKey takes for a combination: its modifiers (os::HotKeyModifier) and
// virtual key, 0 for a key it cannot name. A character other than a letter or digit is looked up
// in the user's layout (`layout`: os::KeyTyping), with the Shift it needs there.
struct WindowsHotKey {
    unsigned modifiers = 0;
    unsigned key = 0;
    friend bool operator==(const WindowsHotKey&, const WindowsHotKey&) = default;
};
WindowsHotKey WindowsHotKeyOf(
    QKeyCombination keys, const std::function<std::optional<os::CharacterKey>(char16_t)>& layout);

// X's eight modifier masks, as the core protocol numbers them.
enum X11Mask : std::uint16_t {
    kShiftMask = 1 << 0,
    kLockMask = 1 << 1,  // CapsLock
    kControlMask = 1 << 2,
    kMod1Mask = 1 << 3,  // Alt
    kMod2Mask = 1 << 4,  // NumLock, on most keyboards
    kMod3Mask = 1 << 5,
    kMod4Mask = 1 << 6,  // Super, which Qt calls Meta
    kMod5Mask = 1 << 7,
};

// Ctrl, Shift, Alt and Meta as X masks; the keypad flag is no modifier there.
std::uint16_t X11ModifiersOf(Qt::KeyboardModifiers modifiers);

// Every state `modifiers` takes with any of the `locks` also on, `modifiers` alone first: a grab
// for each, so that NumLock, CapsLock and ScrollLock do not matter.
std::vector<std::uint16_t> WithEveryLock(std::uint16_t modifiers, std::uint16_t locks);

// The core keyboard mapping as the server sends it: `perKeycode` keysyms for each keycode from
// `firstKeycode` on.
struct KeyboardMapping {
    std::uint8_t firstKeycode = 0;
    std::uint8_t perKeycode = 0;
    std::span<const std::uint32_t> keysyms;
};

struct KeyPlace {
    std::uint8_t keycode = 0;
    bool shifted = false;  // the keysym is the key's second level, which Shift gives
    friend bool operator==(const KeyPlace&, const KeyPlace&) = default;
};

// The keys that type `keysym` in the first group, unshifted where a key has it at both levels.
// A keypad key's second level is no shifted place: NumLock gives it.
std::vector<KeyPlace> KeysTyping(std::uint32_t keysym, const KeyboardMapping& mapping);

// Whether Ctrl+Alt with this key switches to another console (the keymap gives it one of the
// XF86Switch_VT keysyms): the server acts on it, and a grab would never fire.
bool SwitchesConsole(std::uint8_t keycode, const KeyboardMapping& mapping);

// The modifier mask whose keys include one of `keycodes`, 0 when none does. `modifierMap` holds
// eight rows of `perModifier` keycodes (0 for none), Shift's first, as the server sends them.
std::uint16_t ModifierHolding(std::span<const std::uint8_t> keycodes,
                              std::span<const std::uint8_t> modifierMap);

// A held key fires once: its repeats are presses without a release between them (the server's
// detectable autorepeat), or a release and a press at the same instant (the plain one). A key
// whose release went elsewhere (another program grabbed the keyboard meanwhile) fires again once
// its repeats would have stopped.
class RepeatFilter {
  public:
    // Longer than any keyboard's delay before repeating, in the server's milliseconds.
    static constexpr std::uint32_t kRepeatGap = 2000;
    // Whether this press is a new one rather than a repeat.
    bool Press(std::uint8_t keycode, std::uint32_t time);
    void Release(std::uint8_t keycode, std::uint32_t time);

  private:
    struct Key {
        bool held = false;
        bool released = false;
        std::uint32_t pressedAt = 0;
        std::uint32_t releasedAt = 0;
    };
    std::array<Key, 256> keys_{};
};

}  // namespace quellon::qt
