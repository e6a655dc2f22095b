// Hot keys registered with the system: another holder is told apart from other failures, and a
// press reaches the registry's thread through any message loop.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <vector>

#include "platform/os/hot_keys.h"

namespace quellon::os {
namespace {

using Outcome = SystemHotKeys::Outcome;

constexpr unsigned kCtrlAlt = kHotKeyControl | kHotKeyAlt;

TEST(WinHotKeys, ACombinationHasOneHolderAtATime) {
    const auto first = MakeSystemHotKeys([](int) {});
    const auto second = MakeSystemHotKeys([](int) {});
    if (!first || !second) GTEST_SKIP() << "no window station to register hot keys with";
    EXPECT_EQ(first->Register(1, kCtrlAlt, 'Q'), Outcome::kTaken);
    EXPECT_EQ(second->Register(1, kCtrlAlt, 'Q'), Outcome::kHeldElsewhere);
    EXPECT_EQ(second->Register(2, kCtrlAlt | kHotKeyShift, 'Q'), Outcome::kTaken);
    first->UnregisterAll();
    EXPECT_EQ(second->Register(3, kCtrlAlt, 'Q'), Outcome::kTaken);
    second->UnregisterAll();
    EXPECT_EQ(first->Register(1, kCtrlAlt, 'Q'), Outcome::kTaken);
}

void Pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// A press reaches the thread that registered; its repeats, sent while the key is down (as Wine
// sends them), do not, until the key is let go.
TEST(WinHotKeys, APressReachesTheThreadThatRegisteredOnce) {
    std::vector<int> pressed;
    const auto keys = MakeSystemHotKeys([&pressed](int id) { pressed.push_back(id); });
    if (!keys) GTEST_SKIP() << "no window station to register hot keys with";
    ASSERT_EQ(keys->Register(7, kCtrlAlt, VK_F7), Outcome::kTaken);
    // What the system posts when the combination is pressed.
    const HWND window = FindWindowExW(HWND_MESSAGE, nullptr, L"QuellonHotKeys", nullptr);
    ASSERT_NE(window, nullptr);
    const auto press = [window] {
        PostMessageW(window, WM_HOTKEY, 7, MAKELPARAM(kCtrlAlt, VK_F7));
    };
    press();
    press();
    Pump();
    EXPECT_EQ(pressed, std::vector<int>{7});
    // F7 is up (nobody holds it here): once that is seen, a press is a new one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (pressed.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        press();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        Pump();
    }
    EXPECT_EQ(pressed, (std::vector<int>{7, 7}));
}

TEST(WinHotKeys, CharactersAreFoundInTheLayout) {
    // Wine's and a fresh Windows' layout: US.
    const auto a = KeyTyping(u'a');
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->virtualKey, unsigned{'A'});
    EXPECT_FALSE(a->shift);
    const auto exclamation = KeyTyping(u'!');
    ASSERT_TRUE(exclamation.has_value());
    EXPECT_EQ(exclamation->virtualKey, unsigned{'1'});
    EXPECT_TRUE(exclamation->shift);
    EXPECT_FALSE(KeyTyping(u'世').has_value());
}

}  // namespace
}  // namespace quellon::os
