/*
 * Turns a Qt key combination into what each system's keyboard layer names it (X keysyms and
 * modifier masks, Windows virtual keys and hot-key modifiers) and holds the grab rules the
 * listeners follow. KeysymOf and VirtualKeyOf test in the same order: digits, letters and function
 * keys as ranges, then the tables through RowOf. KeysTyping, SwitchesConsole and ModifierHolding
 * read the server's tables as spans and keep nothing. RepeatFilter is the only state, one slot per
 * keycode, updated by each press and release. TakeEach is the shared tail of a listener's Bind.
 */
#include "platform/qt/global_key_rules.h"

#include <algorithm>

namespace quellon::qt {
namespace {

// A key outside the ranges below, as X and Windows name it; 0 where a system has no such key.
struct KeyRow {
    int qtKey;
    std::uint32_t keysym;
    // A 0 in either column means that system has no such key: Key_MediaTogglePlayPause has no
    // keysym, Key_MediaPause no virtual key.
    unsigned virtualKey;
};

// Each qtKey appears once here, so the first match RowOf finds is the only one.
constexpr KeyRow kKeys[] = {
    {Qt::Key_Space, 0x0020, 0x20},
    {Qt::Key_Escape, 0xff1b, 0x1b},
    {Qt::Key_Tab, 0xff09, 0x09},
    {Qt::Key_Backspace, 0xff08, 0x08},
    {Qt::Key_Return, 0xff0d, 0x0d},
    {Qt::Key_Enter, 0xff8d, 0x0d},
    {Qt::Key_Insert, 0xff63, 0x2d},
    {Qt::Key_Delete, 0xffff, 0x2e},
    {Qt::Key_Pause, 0xff13, 0x13},
    {Qt::Key_Print, 0xff61, 0x2c},
    {Qt::Key_Home, 0xff50, 0x24},
    {Qt::Key_End, 0xff57, 0x23},
    {Qt::Key_Left, 0xff51, 0x25},
    {Qt::Key_Up, 0xff52, 0x26},
    {Qt::Key_Right, 0xff53, 0x27},
    {Qt::Key_Down, 0xff54, 0x28},
    {Qt::Key_PageUp, 0xff55, 0x21},
    {Qt::Key_PageDown, 0xff56, 0x22},
    {Qt::Key_Menu, 0xff67, 0x5d},
    {Qt::Key_VolumeDown, 0x1008ff11, 0xae},
    {Qt::Key_VolumeMute, 0x1008ff12, 0xad},
    {Qt::Key_VolumeUp, 0x1008ff13, 0xaf},
    {Qt::Key_MediaPlay, 0x1008ff14, 0xb3},
    {Qt::Key_MediaTogglePlayPause, 0, 0xb3},
    {Qt::Key_MediaStop, 0x1008ff15, 0xb2},
    {Qt::Key_MediaPrevious, 0x1008ff16, 0xb1},
    {Qt::Key_MediaNext, 0x1008ff17, 0xb0},
    {Qt::Key_MediaPause, 0x1008ff31, 0},
    // Punctuation keys where a US keyboard has them (X finds them in the layout by keysym).
    {Qt::Key_Semicolon, ';', 0xba},
    {Qt::Key_Equal, '=', 0xbb},
    {Qt::Key_Comma, ',', 0xbc},
    {Qt::Key_Minus, '-', 0xbd},
    {Qt::Key_Period, '.', 0xbe},
    {Qt::Key_Slash, '/', 0xbf},
    {Qt::Key_QuoteLeft, '`', 0xc0},
    {Qt::Key_BracketLeft, '[', 0xdb},
    {Qt::Key_Backslash, '\\', 0xdc},
    {Qt::Key_BracketRight, ']', 0xdd},
    {Qt::Key_Apostrophe, '\'', 0xde},
};

// The keypad's own keys, which Qt marks with Qt::KeypadModifier; its digits come as a range.
constexpr KeyRow kKeypad[] = {
    {Qt::Key_Asterisk, 0xffaa, 0x6a},
    {Qt::Key_Plus, 0xffab, 0x6b},
    {Qt::Key_Comma, 0xffac, 0x6c},
    {Qt::Key_Minus, 0xffad, 0x6d},
    {Qt::Key_Period, 0xffae, 0x6e},
    {Qt::Key_Slash, 0xffaf, 0x6f},
    {Qt::Key_Equal, 0xffbd, 0},
    {Qt::Key_Enter, 0xff8d, 0x0d},
    // With NumLock off.
    {Qt::Key_Home, 0xff95, 0x24},
    {Qt::Key_Left, 0xff96, 0x25},
    {Qt::Key_Up, 0xff97, 0x26},
    {Qt::Key_Right, 0xff98, 0x27},
    {Qt::Key_Down, 0xff99, 0x28},
    {Qt::Key_PageUp, 0xff9a, 0x21},
    {Qt::Key_PageDown, 0xff9b, 0x22},
    {Qt::Key_End, 0xff9c, 0x23},
    {Qt::Key_Clear, 0xff9d, 0x0c},
    {Qt::Key_Insert, 0xff9e, 0x2d},
    {Qt::Key_Delete, 0xff9f, 0x2e},
};

// Keypad digits follow this consecutively, so keypad 7 gives 0xffb7.
constexpr std::uint32_t kKeypadZero = 0xffb0;
constexpr std::uint32_t kKeypadFirst = 0xff80;  // KP_Space
constexpr std::uint32_t kKeypadLast = 0xffbd;   // KP_Equal
// Windows numpad digits likewise: numpad 7 gives 0x67.
constexpr unsigned kNumpadZero = 0x60;
// F1 through F24 are consecutive in both systems: F5 gives keysym 0xffc2 and virtual key 0x74.
constexpr std::uint32_t kF1Keysym = 0xffbe;
constexpr unsigned kF1VirtualKey = 0x70;
constexpr int kFunctionKeys = 24;

// The row of a key, or nullptr.
const KeyRow* RowOf(QKeyCombination keys) {
    // With the keypad flag the keypad table is searched first, then the main one, so a keypad key
    // kKeypad lacks (Space, say) still gets the main row.
    const bool keypad = keys.keyboardModifiers().testFlag(Qt::KeypadModifier);
    const int key = keys.key();
    const auto same = [key](const KeyRow& row) { return row.qtKey == key; };
    if (keypad) {
        if (const auto* row = std::ranges::find_if(kKeypad, same); row != std::end(kKeypad))
            return row;
    }
    const auto* row = std::ranges::find_if(kKeys, same);
    return row != std::end(kKeys) ? row : nullptr;
}

// Qt's codes for 0-9 and A-Z are their ASCII codes, which the callers rely on.
bool IsDigit(int key) { return key >= Qt::Key_0 && key <= Qt::Key_9; }
bool IsLetter(int key) { return key >= Qt::Key_A && key <= Qt::Key_Z; }
bool IsFunctionKey(int key) { return key >= Qt::Key_F1 && key < Qt::Key_F1 + kFunctionKeys; }
bool OnKeypad(QKeyCombination keys) {
    return keys.keyboardModifiers().testFlag(Qt::KeypadModifier);
}

}  // namespace

// Two passes: every answer is gathered before any handler runs.
void TakeEach(const GlobalKeys& listener, const std::vector<GlobalKey>& keys,
              const std::function<std::string(std::size_t index)>& take) {
    std::vector<std::string> why(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto earlier = keys.begin() + static_cast<std::ptrdiff_t>(i);
        // Only entries before i are compared, so the first of two equal combinations is asked and
        // the later one is refused without calling `take`.
        const bool twice = std::any_of(keys.begin(), earlier, [&](const GlobalKey& other) {
            return other.keys == keys[i].keys;
        });
        why[i] = twice ? std::string(kHeldByAnotherButton) : take(i);
    }
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // An empty reason means taken; either handler may be unset and is then skipped.
        if (why[i].empty()) {
            if (listener.taken) listener.taken(keys[i].id);
        } else if (listener.refused) {
            listener.refused(keys[i].id, why[i]);
        }
    }
}

std::uint32_t KeysymOf(QKeyCombination keys) {
    const int key = keys.key();
    // A main-row digit's Qt code is already its keysym ('0' to '9'); on the keypad 3 gives
    // kKeypadZero + 3 = 0xffb3.
    if (IsDigit(key))
        return OnKeypad(keys) ? kKeypadZero + static_cast<std::uint32_t>(key - Qt::Key_0)
                              : static_cast<std::uint32_t>(key);
    // The letter keys' first level is the small letter.
    if (IsLetter(key)) return static_cast<std::uint32_t>(key - Qt::Key_A + 'a');
    // Qt names only F1..F24 here; F25 and above fall through to the tables and then to 0.
    if (IsFunctionKey(key)) return kF1Keysym + static_cast<std::uint32_t>(key - Qt::Key_F1);
    if (const KeyRow* row = RowOf(keys)) return row->keysym;
    // Other printable characters (shifted ones: '!', ':'), where Latin-1 and X agree.
    if (key > Qt::Key_Space && key <= Qt::Key_AsciiTilde) return static_cast<std::uint32_t>(key);
    return 0;
}

unsigned VirtualKeyOf(QKeyCombination keys) {
    const int key = keys.key();
    // Windows uses the ASCII codes for main-row digits and capital letters, so Qt's code passes
    // through.
    if (IsDigit(key))
        return OnKeypad(keys) ? kNumpadZero + static_cast<unsigned>(key - Qt::Key_0)
                              : static_cast<unsigned>(key);
    if (IsLetter(key)) return static_cast<unsigned>(key);
    if (IsFunctionKey(key)) return kF1VirtualKey + static_cast<unsigned>(key - Qt::Key_F1);
    if (const KeyRow* row = RowOf(keys)) return row->virtualKey;
    return 0;
}

WindowsHotKey WindowsHotKeyOf(
    QKeyCombination keys, const std::function<std::optional<os::CharacterKey>(char16_t)>& layout) {
    WindowsHotKey hot;
    const Qt::KeyboardModifiers modifiers = keys.keyboardModifiers();
    const int key = keys.key();
    // Only printable punctuation off the keypad goes to the layout; letters, digits and keypad
    // keys keep their fixed codes.
    if (!IsLetter(key) && !IsDigit(key) && !OnKeypad(keys) && key > Qt::Key_Space &&
        key <= Qt::Key_AsciiTilde) {
        if (const auto typing = layout(static_cast<char16_t>(key))) {
            hot.key = typing->virtualKey;
            if (typing->shift) hot.modifiers |= os::kHotKeyShift;
        }
    }
    // Also reached when the layout has no key for the character, falling back to the US placement.
    if (hot.key == 0) hot.key = VirtualKeyOf(keys);
    // OR-ing means a Shift that both the layout and the user asked for is counted once.
    if (modifiers.testFlag(Qt::ShiftModifier)) hot.modifiers |= os::kHotKeyShift;
    if (modifiers.testFlag(Qt::ControlModifier)) hot.modifiers |= os::kHotKeyControl;
    if (modifiers.testFlag(Qt::AltModifier)) hot.modifiers |= os::kHotKeyAlt;
    if (modifiers.testFlag(Qt::MetaModifier)) hot.modifiers |= os::kHotKeyWin;
    return hot;
}

std::uint16_t X11ModifiersOf(Qt::KeyboardModifiers modifiers) {
    std::uint16_t mask = 0;
    if (modifiers.testFlag(Qt::ShiftModifier)) mask |= kShiftMask;
    if (modifiers.testFlag(Qt::ControlModifier)) mask |= kControlMask;
    if (modifiers.testFlag(Qt::AltModifier)) mask |= kMod1Mask;
    if (modifiers.testFlag(Qt::MetaModifier)) mask |= kMod4Mask;
    return mask;
}

// Example: modifiers Control (0x04), locks Lock|Mod2 (0x12). subset goes 0, 0x02, 0x10, 0x12, then
// 0, giving 0x04, 0x06, 0x14, 0x16: 2^n states for n lock bits, and modifiers alone when locks is
// 0.
std::vector<std::uint16_t> WithEveryLock(std::uint16_t modifiers, std::uint16_t locks) {
    // A lock the combination itself holds is no variant of it.
    locks = static_cast<std::uint16_t>(locks & ~modifiers);
    std::vector<std::uint16_t> states;
    // Each subset of `locks`, counted down through the bits that are set; the empty one first.
    std::uint16_t subset = 0;
    do {
        states.push_back(static_cast<std::uint16_t>(modifiers | subset));
        // (subset - locks) & locks steps to the next subset of the lock bits; from 0x12 it yields
        // 0 and the loop stops.
        subset = static_cast<std::uint16_t>((subset - locks) & locks);
    } while (subset != 0);
    return states;
}

std::vector<KeyPlace> KeysTyping(std::uint32_t keysym, const KeyboardMapping& mapping) {
    std::vector<KeyPlace> places;
    // perKeycode 0 would divide by zero below; a 0 keysym names no key.
    if (keysym == 0 || mapping.perKeycode == 0) return places;
    // A trailing partial row is dropped by the integer division.
    const std::size_t keys = mapping.keysyms.size() / mapping.perKeycode;
    // NumLock, not Shift, picks a keypad key's second level; every NumLock state is grabbed.
    const bool keypad = keysym >= kKeypadFirst && keysym <= kKeypadLast;
    // Keycodes are 8-bit, so keycodes past 255 are not scanned even if the table runs on.
    for (std::size_t i = 0; i < keys && mapping.firstKeycode + i <= 255; ++i) {
        const auto levels = mapping.keysyms.subspan(i * mapping.perKeycode, mapping.perKeycode);
        const auto keycode = static_cast<std::uint8_t>(mapping.firstKeycode + i);
        // Only the first two levels are compared: the first group's plain and Shift levels.
        if (levels[0] == keysym)
            places.push_back({keycode, false});
        else if (levels.size() > 1 && levels[1] == keysym)
            places.push_back({keycode, !keypad});
    }
    return places;
}

bool SwitchesConsole(std::uint8_t keycode, const KeyboardMapping& mapping) {
    constexpr std::uint32_t kFirstConsole = 0x1008fe01;  // XF86Switch_VT_1
    constexpr std::uint32_t kLastConsole = 0x1008fe0c;   // XF86Switch_VT_12
    // Keycodes below the table's start, and rows past its end, are not console keys.
    if (keycode < mapping.firstKeycode) return false;
    const std::size_t first =
        static_cast<std::size_t>(keycode - mapping.firstKeycode) * mapping.perKeycode;
    if (first + mapping.perKeycode > mapping.keysyms.size()) return false;
    const auto levels = mapping.keysyms.subspan(first, mapping.perKeycode);
    return std::ranges::any_of(levels, [](std::uint32_t keysym) {
        return keysym >= kFirstConsole && keysym <= kLastConsole;
    });
}

// Returns the mask of the first row, in map order, holding any of the keycodes.
std::uint16_t ModifierHolding(std::span<const std::uint8_t> keycodes,
                              std::span<const std::uint8_t> modifierMap) {
    constexpr std::size_t kModifiers = 8;
    // Fewer than eight entries makes this 0, and the loop never runs, giving 0.
    const std::size_t perModifier = modifierMap.size() / kModifiers;
    for (std::size_t i = 0; i < modifierMap.size() && perModifier > 0; ++i) {
        // Zero entries are empty slots, so a keycode 0 never matches. With four per row, a match
        // at index 17 is row 4: mask 1 << 4 (Mod2).
        if (modifierMap[i] != 0 && std::ranges::find(keycodes, modifierMap[i]) != keycodes.end())
            return static_cast<std::uint16_t>(1u << (i / perModifier));
    }
    return 0;
}

bool RepeatFilter::Press(std::uint8_t keycode, std::uint32_t time) {
    Key& key = keys_[keycode];
    // Unsigned differences: the server's clock wraps.
    const bool repeat =
        (key.held && time - key.pressedAt < kRepeatGap) || (key.released && key.releasedAt == time);
    key.held = true;
    key.pressedAt = time;
    key.released = false;
    return !repeat;
}

// The release time is kept so that a press stamped with the same time is taken for the plain
// server's repeat.
void RepeatFilter::Release(std::uint8_t keycode, std::uint32_t time) {
    Key& key = keys_[keycode];
    key.held = false;
    key.released = true;
    key.releasedAt = time;
}

}  // namespace quellon::qt
