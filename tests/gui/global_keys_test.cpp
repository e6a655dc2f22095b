// The listeners' rules and key tables, without a display.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QKeySequence>

#include "platform/qt/global_key_rules.h"

#if __has_include(<X11/keysym.h>)
#include <X11/XF86keysym.h>
#include <X11/keysym.h>
// Defined only where the X keysym headers exist, so the keysym table test is built only on such
// systems.
#define QUELLON_HAVE_KEYSYMS 1
#endif

namespace quellon::qt {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

constexpr Qt::KeyboardModifiers kKeypad = Qt::KeypadModifier;
constexpr Qt::KeyboardModifiers kNone = Qt::NoModifier;

// One table row: a combination and the number the function under test must give, where 0 means the
// table has no entry for it.
struct KeyCase {
    Qt::KeyboardModifiers modifiers;
    Qt::Key key;
    std::uint32_t expected;
};

#ifdef QUELLON_HAVE_KEYSYMS
// Checked against X's own names, so that a mistyped number shows.
TEST(GlobalKeyTables, QtKeysAsKeysyms) {
    // Only the keypad modifier changes the result. Keypad+Key_0 gives XK_KP_0 while Key_0 gives
    // XK_0, but Ctrl+Alt+Key_1 still gives XK_1.
    const KeyCase cases[] = {
        {kNone, Qt::Key_A, XK_a},  // a letter key's first level
        {kNone, Qt::Key_Z, XK_z},
        {Qt::ControlModifier | Qt::AltModifier, Qt::Key_1, XK_1},
        {kNone, Qt::Key_0, XK_0},
        {kKeypad, Qt::Key_0, XK_KP_0},
        {kKeypad, Qt::Key_9, XK_KP_9},
        {kNone, Qt::Key_F1, XK_F1},
        {kNone, Qt::Key_F12, XK_F12},
        {kNone, Qt::Key_F24, XK_F24},
        {kNone, Qt::Key_Space, XK_space},
        {kNone, Qt::Key_Left, XK_Left},
        {kNone, Qt::Key_Down, XK_Down},
        {kKeypad, Qt::Key_Left, XK_KP_Left},
        {kNone, Qt::Key_Home, XK_Home},
        {kNone, Qt::Key_End, XK_End},
        {kNone, Qt::Key_PageUp, XK_Prior},
        {kNone, Qt::Key_PageDown, XK_Next},
        {kKeypad, Qt::Key_PageDown, XK_KP_Next},
        {kNone, Qt::Key_Insert, XK_Insert},
        {kNone, Qt::Key_Delete, XK_Delete},
        {kKeypad, Qt::Key_Delete, XK_KP_Delete},
        {kNone, Qt::Key_Return, XK_Return},
        {kNone, Qt::Key_Enter, XK_KP_Enter},
        {kNone, Qt::Key_Asterisk, XK_asterisk},
        {kKeypad, Qt::Key_Asterisk, XK_KP_Multiply},
        {kKeypad, Qt::Key_Plus, XK_KP_Add},
        {kKeypad, Qt::Key_Slash, XK_KP_Divide},
        {kKeypad, Qt::Key_Period, XK_KP_Decimal},
        {kNone, Qt::Key_Period, XK_period},
        {kNone, Qt::Key_Exclam, XK_exclam},  // a shifted character: found by keysym
        {kNone, Qt::Key_BracketLeft, XK_bracketleft},
        {kNone, Qt::Key_Apostrophe, XK_apostrophe},
        {kNone, Qt::Key_QuoteLeft, XK_grave},
        {kNone, Qt::Key_Pause, XK_Pause},
        {kNone, Qt::Key_Print, XK_Print},
        {kNone, Qt::Key_Escape, XK_Escape},
        {kNone, Qt::Key_VolumeUp, XF86XK_AudioRaiseVolume},
        {kNone, Qt::Key_MediaPlay, XF86XK_AudioPlay},
        {kNone, Qt::Key_MediaNext, XF86XK_AudioNext},
        // Keys with no keysym in the table.
        {kNone, Qt::Key_F25, 0},
        {kNone, Qt::Key_Launch0, 0},
        {kNone, Qt::Key_unknown, 0},
    };
    for (const KeyCase& c : cases) {
        // The failure message names the row's combination as QKeySequence text so a failing row
        // can be found.
        EXPECT_EQ(KeysymOf(QKeyCombination(c.modifiers, c.key)), c.expected)
            << QKeySequence(QKeyCombination(c.modifiers, c.key)).toString().toStdString();
    }
}
#endif

TEST(GlobalKeyTables, QtKeysAsVirtualKeys) {
    // Unlike the keysym table, keypad arrows get the same code as the main arrows here. A shifted
    // character such as '!' yields 0 because only a layout can place it.
    const KeyCase cases[] = {
        {kNone, Qt::Key_A, 0x41},
        {Qt::ControlModifier | Qt::AltModifier, Qt::Key_1, 0x31},
        {kKeypad, Qt::Key_5, 0x65},         // VK_NUMPAD5
        {kNone, Qt::Key_F1, 0x70},          // VK_F1
        {kNone, Qt::Key_F24, 0x87},         // VK_F24
        {kNone, Qt::Key_Space, 0x20},       // VK_SPACE
        {kNone, Qt::Key_Left, 0x25},        // VK_LEFT
        {kKeypad, Qt::Key_Left, 0x25},      // the same key to Windows
        {kNone, Qt::Key_PageUp, 0x21},      // VK_PRIOR
        {kNone, Qt::Key_End, 0x23},         // VK_END
        {kNone, Qt::Key_Delete, 0x2e},      // VK_DELETE
        {kKeypad, Qt::Key_Asterisk, 0x6a},  // VK_MULTIPLY
        {kKeypad, Qt::Key_Minus, 0x6d},     // VK_SUBTRACT
        {kNone, Qt::Key_Minus, 0xbd},       // VK_OEM_MINUS
        {kNone, Qt::Key_Semicolon, 0xba},   // VK_OEM_1
        {kNone, Qt::Key_Apostrophe, 0xde},  // VK_OEM_7
        {kNone, Qt::Key_MediaTogglePlayPause, 0xb3},
        {kNone, Qt::Key_Exclam, 0},  // only the layout knows where it is
        {kNone, Qt::Key_F25, 0},
        {kNone, Qt::Key_unknown, 0},
    };
    for (const KeyCase& c : cases) {
        EXPECT_EQ(VirtualKeyOf(QKeyCombination(c.modifiers, c.key)), c.expected)
            << QKeySequence(QKeyCombination(c.modifiers, c.key)).toString().toStdString();
    }
}

// A layout of the test's own: '!' on Shift+1 as on most, ';' on Shift+',' as on a German
// keyboard, '@' nowhere a shortcut can reach.
std::optional<os::CharacterKey> SomeLayout(char16_t character) {
    // Answers a virtual key and whether Shift is needed. Any other character gives nullopt, which
    // makes WindowsHotKeyOf fall back to its own table.
    switch (character) {
        case u'!':
            return os::CharacterKey{'1', true};
        case u';':
            return os::CharacterKey{0xbc, true};
        case u'-':
            return os::CharacterKey{0xbd, false};
        default:
            return std::nullopt;
    }
}

TEST(GlobalKeyTables, CombinationsAsWindowsHotKeys) {
    using os::kHotKeyAlt, os::kHotKeyControl, os::kHotKeyShift, os::kHotKeyWin;
    struct Case {
        Qt::KeyboardModifiers modifiers;
        Qt::Key key;
        WindowsHotKey expected;
    };
    // Keypad adds no modifier flag but selects the keypad key: Ctrl+Keypad+'-' gives Control with
    // 0x6d, not 0xbd. A Shift the combination already asks for is kept alongside the one the
    // layout needs.
    const Case cases[] = {
        {Qt::ControlModifier | Qt::AltModifier, Qt::Key_1, {kHotKeyControl | kHotKeyAlt, '1'}},
        {Qt::MetaModifier | Qt::ShiftModifier, Qt::Key_F5, {kHotKeyWin | kHotKeyShift, 0x74}},
        {Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus, {kHotKeyControl, 0x6d}},
        // Characters where the layout puts them, with the Shift they need.
        {Qt::ControlModifier, Qt::Key_Exclam, {kHotKeyControl | kHotKeyShift, '1'}},
        {Qt::ControlModifier, Qt::Key_Semicolon, {kHotKeyControl | kHotKeyShift, 0xbc}},
        {Qt::ControlModifier | Qt::ShiftModifier,
         Qt::Key_Minus,
         {kHotKeyControl | kHotKeyShift, 0xbd}},
        // Not in the layout: where a US keyboard has it, if it has it.
        {Qt::ControlModifier, Qt::Key_Slash, {kHotKeyControl, 0xbf}},
        {Qt::ControlModifier, Qt::Key_At, {kHotKeyControl, 0}},
    };
    for (const Case& c : cases) {
        const QKeyCombination keys(c.modifiers, c.key);
        // SomeLayout stands in for the machine's layout, so the expected keys do not depend on the
        // keyboard the test runs on.
        const WindowsHotKey hot = WindowsHotKeyOf(keys, &SomeLayout);
        EXPECT_EQ(hot, c.expected) << QKeySequence(keys).toString().toStdString() << ": "
                                   << hot.modifiers << " " << hot.key;
    }
}

TEST(GlobalKeyTables, ModifiersAsX11Masks) {
    EXPECT_EQ(X11ModifiersOf(Qt::ControlModifier | Qt::AltModifier), kControlMask | kMod1Mask);
    EXPECT_EQ(X11ModifiersOf(Qt::ShiftModifier | Qt::MetaModifier), kShiftMask | kMod4Mask);
    // Keypad has no X modifier mask, so it alone maps to 0.
    EXPECT_EQ(X11ModifiersOf(Qt::KeypadModifier), 0);
}

TEST(GlobalKeyRules, EveryLockStateIsGrabbed) {
    constexpr std::uint16_t kCtrlAlt = kControlMask | kMod1Mask;
    EXPECT_THAT(WithEveryLock(kCtrlAlt, 0), ElementsAre(kCtrlAlt));
    // The order is the bare combination, then each lock alone, then both; the three-lock case is
    // checked unordered.
    EXPECT_THAT(WithEveryLock(kCtrlAlt, kLockMask | kMod2Mask),
                ElementsAre(kCtrlAlt, kCtrlAlt | kLockMask, kCtrlAlt | kMod2Mask,
                            kCtrlAlt | kLockMask | kMod2Mask));
    // CapsLock, NumLock and a ScrollLock on Mod5: each of the eight states, once.
    const std::vector<std::uint16_t> three =
        WithEveryLock(kCtrlAlt, kLockMask | kMod2Mask | kMod5Mask);
    EXPECT_THAT(three, UnorderedElementsAre(kCtrlAlt, kCtrlAlt | kLockMask, kCtrlAlt | kMod2Mask,
                                            kCtrlAlt | kMod5Mask, kCtrlAlt | kLockMask | kMod2Mask,
                                            kCtrlAlt | kLockMask | kMod5Mask,
                                            kCtrlAlt | kMod2Mask | kMod5Mask,
                                            kCtrlAlt | kLockMask | kMod2Mask | kMod5Mask));
    // A keymap that puts NumLock where the combination has a modifier of its own: no state twice.
    EXPECT_THAT(WithEveryLock(kMod4Mask, kLockMask | kMod4Mask),
                ElementsAre(kMod4Mask, kMod4Mask | kLockMask));
}

// A small keymap: four keysyms per key from keycode 8, as a server sends it.
class X11Keymap : public ::testing::Test {
  protected:
    // Keycode k's levels start at index (k - 8) * 4 in keysyms_.
    static constexpr std::uint8_t kFirst = 8;
    static constexpr std::uint8_t kPer = 4;

    // 200 keycodes' worth of zeros: keycodes 8 to 207 exist, and every level not set reads 0.
    X11Keymap() : keysyms_(std::size_t{kPer} * 200, 0) {
        Key(10, {'1', '!'});
        Key(38, {'a', 'A'});
        Key(87, {0xff9c, 0xffb1});  // KP_End, KP_1
        Key(77, {0xff7f});          // Num_Lock
        Key(78, {0xff14});          // Scroll_Lock
        Key(150, {'!', '1'});       // another layout's key with the two the other way round
        Key(66, {0xffe5});          // Caps_Lock
        Key(71, {0xffc2, 0xffc2, 0xffc2, 0x1008fe05});  // F5, and Ctrl+Alt's XF86Switch_VT_5
        Key(72, {0xffc3, 0xffc3});                      // F6 where consoles are not switched
    }

    void Key(std::uint8_t keycode, std::initializer_list<std::uint32_t> levels) {
        // Fills the leading levels of the keycode and leaves the rest zero, so Key(10, {'1', '!'})
        // writes indices 8 and 9. The keycode must lie between 8 and 207.
        std::copy(levels.begin(), levels.end(), keysyms_.begin() + (keycode - kFirst) * kPer);
    }

    // Reflects keysyms_ as it stands at the call.
    KeyboardMapping Mapping() const { return {kFirst, kPer, keysyms_}; }

    std::vector<std::uint32_t> keysyms_;
};

TEST_F(X11Keymap, KeysAreFoundByTheirKeysym) {
    EXPECT_THAT(KeysTyping('a', Mapping()), ElementsAre(KeyPlace{38, false}));
    // Every key typing the keysym is listed in keycode order, marked true where it sits on the
    // shifted level: '1' is key 10's first level and key 150's second.
    EXPECT_THAT(KeysTyping('1', Mapping()), ElementsAre(KeyPlace{10, false}, KeyPlace{150, true}));
    EXPECT_THAT(KeysTyping('!', Mapping()), ElementsAre(KeyPlace{10, true}, KeyPlace{150, false}));
    EXPECT_THAT(KeysTyping(0xffb1, Mapping()), ElementsAre(KeyPlace{87, false}));
    EXPECT_THAT(KeysTyping('z', Mapping()), IsEmpty());
    // The empty places of the map are no key.
    EXPECT_THAT(KeysTyping(0, Mapping()), IsEmpty());
    // A default mapping holds no keys at all.
    EXPECT_THAT(KeysTyping('a', KeyboardMapping{}), IsEmpty());
}

TEST_F(X11Keymap, KeysThatSwitchConsolesAreKnown) {
    // Key 71 counts because one of its levels holds XF86Switch_VT_5; key 72, with only F6 on its
    // set levels, does not. Keycode 2 lies below the first keycode 8, and 255 lies past the last,
    // 207.
    EXPECT_TRUE(SwitchesConsole(71, Mapping()));
    EXPECT_FALSE(SwitchesConsole(72, Mapping()));
    EXPECT_FALSE(SwitchesConsole(10, Mapping()));
    // Keycodes the map does not reach.
    EXPECT_FALSE(SwitchesConsole(2, Mapping()));
    EXPECT_FALSE(SwitchesConsole(255, Mapping()));
}

TEST_F(X11Keymap, LockModifiersAreFoundInTheModifierMap) {
    // Two keycodes per modifier; Shift's row first. NumLock on Mod2, ScrollLock on Mod5.
    const std::uint8_t map[] = {50, 62, 66, 0, 37, 105, 64, 0, 77, 0, 0, 0, 133, 0, 78, 0};
    const std::uint8_t numLock[] = {77};
    const std::uint8_t scrollLock[] = {78};
    const std::uint8_t none[] = {200};
    // Eight rows of two: keycode 77 sits at index 8, row 4, which is Mod2; keycode 78 sits at
    // index 14, row 7, which is Mod5.
    EXPECT_EQ(ModifierHolding(numLock, map), kMod2Mask);
    EXPECT_EQ(ModifierHolding(scrollLock, map), kMod5Mask);
    EXPECT_EQ(ModifierHolding(none, map), 0);
    // A keymap where ScrollLock is no modifier: nothing found, not the empty places.
    const std::uint8_t noScroll[] = {50, 62, 66, 0, 37, 105, 64, 0, 77, 0, 0, 0, 133, 0, 0, 0};
    const std::uint8_t zero[] = {0};
    EXPECT_EQ(ModifierHolding(scrollLock, noScroll), 0);
    EXPECT_EQ(ModifierHolding(zero, noScroll), 0);
}

TEST(GlobalKeyRules, AHeldKeyFiresOnce) {
    struct Event {
        bool press;
        std::uint8_t keycode;
        std::uint32_t time;
        bool fires;  // for presses
    };
    struct Case {
        const char* what;
        std::vector<Event> events;
    };
    // A press of a key still held is a repeat and does not fire, as is a press at the very time of
    // that key's release. A press after a real gap fires. A held key fires again after 8000 units
    // but not after 700, and a press 320 units after the clock wraps still counts as a repeat.
    const Case cases[] = {
        {"detectable autorepeat: presses without releases",
         {{true, 10, 1000, true},
          {true, 10, 1660, false},
          {true, 10, 1700, false},
          {false, 10, 1720, false},
          {true, 10, 3000, true}}},
        {"plain autorepeat: a release and a press at the same time",
         {{true, 10, 1000, true},
          {false, 10, 1660, false},
          {true, 10, 1660, false},
          {false, 10, 1700, false},
          {true, 10, 1700, false},
          {false, 10, 1750, false},
          {true, 10, 1800, true}}},
        {"two keys held at once",
         {{true, 10, 1000, true},
          {true, 11, 1010, true},
          {true, 10, 1660, false},
          {false, 10, 1700, false},
          {true, 11, 1700, false},
          {true, 10, 1710, true}}},
        {"a release that never came: the key fires again once repeats would have stopped",
         {{true, 10, 1000, true}, {true, 10, 9000, true}}},
        {"the server's clock wraps while the key repeats",
         {{true, 10, 0xffffff00u, true}, {true, 10, 0x40, false}}},
    };
    for (const Case& c : cases) {
        // A fresh filter for each case, so no held key carries over from one case into the next.
        RepeatFilter filter;
        for (std::size_t i = 0; i < c.events.size(); ++i) {
            const Event& e = c.events[i];
            if (e.press)
                EXPECT_EQ(filter.Press(e.keycode, e.time), e.fires) << c.what << ", event " << i;
            else
                filter.Release(e.keycode, e.time);
        }
    }
}

// Collects what TakeEach reports through the taken and refused callbacks. Bind does nothing
// because only the rules are under test.
class RecordingKeys final : public GlobalKeys {
  public:
    RecordingKeys() {
        taken = [this](const std::string& id) { said.push_back("taken " + id); };
        refused = [this](const std::string& id, const std::string& why) {
            said.push_back("refused " + id + ": " + why);
        };
    }
    void Bind(const std::vector<GlobalKey>&) override {}
    std::vector<std::string> said;
};

TEST(GlobalKeyRules, EachKeyIsTakenOrRefusedWithItsReason) {
    RecordingKeys listener;
    const QKeyCombination one(Qt::ControlModifier | Qt::AltModifier, Qt::Key_1);
    const QKeyCombination two(Qt::ControlModifier | Qt::AltModifier, Qt::Key_2);
    const std::vector<GlobalKey> keys = {
        {"欢呼掌声", one}, {"全部停止", two}, {"暂停", one}, {"笑声", QKeyCombination(Qt::Key_F5)}};
    std::vector<std::size_t> asked;
    // Starts at 99 so that a callback that never ran would fail the check below.
    std::size_t saidWhenAsked = 99;
    TakeEach(listener, keys, [&](std::size_t index) {
        asked.push_back(index);
        saidWhenAsked = listener.said.size();
        // An empty text means the key was taken; any other text is the reason it was refused. Here
        // only index 1 is refused, as held elsewhere.
        return index == 1 ? std::string(kHeldElsewhere) : std::string();
    });
    // The second holder of a combination is never asked for; nothing is told until all are.
    EXPECT_THAT(asked, ElementsAre(0, 1, 3));
    EXPECT_EQ(saidWhenAsked, 0u);
    // Reports follow the order of the keys. Index 2 is refused for repeating index 0's
    // combination, with a reason of its own rather than the one the callback gives.
    EXPECT_THAT(listener.said,
                ElementsAre("taken 欢呼掌声", "refused 全部停止: 另一个程序已占用此快捷键",
                            "refused 暂停: 已被另一个按钮使用", "taken 笑声"));
}

}  // namespace
}  // namespace quellon::qt
