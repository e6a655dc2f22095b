// Hot keys delivered to a message-only window of their own: they arrive in any message loop, and
// whatever becomes of the program's other windows.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <map>
#include <vector>

#include "platform/os/hot_keys.h"

namespace quellon::os {
namespace {

static_assert(kHotKeyAlt == MOD_ALT && kHotKeyControl == MOD_CONTROL && kHotKeyShift == MOD_SHIFT &&
              kHotKeyWin == MOD_WIN);

const wchar_t kClassName[] = L"QuellonHotKeys";

class WindowsHotKeys final : public SystemHotKeys {
  public:
    WindowsHotKeys(HWND window, std::function<void(int)> pressed)
        : window_(window), pressed_(std::move(pressed)) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }

    ~WindowsHotKeys() override {
        UnregisterAll();
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }

    Outcome Register(int id, unsigned modifiers, unsigned virtualKey) override {
        // One message per press, not one per repeat of a held key, where the system honours it
        // (Wine does not: Pressed() drops those).
        if (RegisterHotKey(window_, id, modifiers | MOD_NOREPEAT, virtualKey)) {
            registered_.push_back(id);
            return Outcome::kTaken;
        }
        return GetLastError() == ERROR_HOTKEY_ALREADY_REGISTERED ? Outcome::kHeldElsewhere
                                                                 : Outcome::kFailed;
    }

    void UnregisterAll() override {
        for (const int id : registered_) {
            UnregisterHotKey(window_, id);
            KillTimer(window_, static_cast<UINT_PTR>(id));
        }
        registered_.clear();
        held_.clear();
    }

    static LRESULT CALLBACK Receive(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<WindowsHotKeys*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self && message == WM_HOTKEY) {
            self->Pressed(static_cast<int>(wParam), HIWORD(lParam));
            return 0;
        }
        if (self && message == WM_TIMER) {
            self->LookAtHeld(static_cast<int>(wParam));
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

  private:
    // How often a held key is looked at until it is let go.
    static constexpr UINT kHeldLook = 30;  // ms

    void Pressed(int id, unsigned virtualKey) {
        if (held_.contains(id)) return;  // a repeat
        held_[id] = virtualKey;
        SetTimer(window_, static_cast<UINT_PTR>(id), kHeldLook, nullptr);
        pressed_(id);
    }

    void LookAtHeld(int id) {
        const auto held = held_.find(id);
        if (held != held_.end() && (GetAsyncKeyState(static_cast<int>(held->second)) & 0x8000))
            return;
        held_.erase(id);
        KillTimer(window_, static_cast<UINT_PTR>(id));
    }

    HWND window_;
    std::function<void(int)> pressed_;
    std::vector<int> registered_;
    std::map<int, unsigned> held_;  // the ids whose key is down, with that key
};

}  // namespace

std::unique_ptr<SystemHotKeys> MakeSystemHotKeys(std::function<void(int id)> pressed) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &WindowsHotKeys::Receive;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kClassName;
    // The second registry of a process finds the class there already.
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return nullptr;
    const HWND window = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        instance, nullptr);
    if (!window) return nullptr;
    return std::make_unique<WindowsHotKeys>(window, std::move(pressed));
}

std::optional<CharacterKey> KeyTyping(char16_t character) {
    const SHORT scan = VkKeyScanW(static_cast<wchar_t>(character));
    if (scan == -1) return std::nullopt;
    // The high byte: the shift state the layout needs for it (1: Shift, 2: Ctrl, 4: Alt).
    const unsigned shiftState = HIBYTE(scan);
    if (shiftState & ~1u) return std::nullopt;  // AltGr and the like: no key a shortcut can name
    return CharacterKey{LOBYTE(scan), (shiftState & 1u) != 0};
}

}  // namespace quellon::os
