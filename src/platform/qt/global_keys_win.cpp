// Shortcuts on Windows: hot keys registered with the system, delivered to a message-only window
// of the listener's own, so that they arrive in any message loop (a menu's, a dialog's) and
// whatever becomes of the board's window.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <QLoggingCategory>

#include "platform/qt/global_key_rules.h"
#include "platform/qt/global_keys.h"

namespace quellon::qt {
namespace {

Q_LOGGING_CATEGORY(lcKeys, "quellon.keys", QtWarningMsg)

const wchar_t kClassName[] = L"QuellonGlobalKeys";
// The first id; ids below 0xC000 are the application's own.
constexpr int kFirstId = 1;

// The key and the modifiers RegisterHotKey takes for a combination; a key of 0 when none.
struct HotKey {
    UINT modifiers = 0;
    UINT key = 0;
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
        const SHORT scan = VkKeyScanW(static_cast<wchar_t>(key));
        if (scan != -1) {
            hot.key = static_cast<UINT>(LOBYTE(scan));
            if (HIBYTE(scan) & 1) hot.modifiers |= MOD_SHIFT;
        }
    }
    if (hot.key == 0) hot.key = VirtualKeyOf(keys);
    if (modifiers.testFlag(Qt::ShiftModifier)) hot.modifiers |= MOD_SHIFT;
    if (modifiers.testFlag(Qt::ControlModifier)) hot.modifiers |= MOD_CONTROL;
    if (modifiers.testFlag(Qt::AltModifier)) hot.modifiers |= MOD_ALT;
    if (modifiers.testFlag(Qt::MetaModifier)) hot.modifiers |= MOD_WIN;
    return hot;
}

class WindowsGlobalKeys final : public GlobalKeys {
  public:
    explicit WindowsGlobalKeys(HWND window) : window_(window) {
        SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }

    ~WindowsGlobalKeys() override {
        UnregisterAll();
        SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
        DestroyWindow(window_);
    }

    void Bind(const std::vector<GlobalKey>& keys) override {
        UnregisterAll();
        bound_ = keys;
        // A copy: a handler told of the outcome may bind anew.
        const std::vector<GlobalKey> asked = bound_;
        TakeEach(*this, asked, [&](std::size_t index) { return Register(index); });
    }

    static LRESULT CALLBACK Receive(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_HOTKEY) {
            auto* self =
                reinterpret_cast<WindowsGlobalKeys*>(GetWindowLongPtrW(window, GWLP_USERDATA));
            if (self) self->Fire(static_cast<int>(wParam));
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    }

  private:
    // Registers bound_[index] under the id kFirstId + index; why not, or empty when taken.
    std::string Register(std::size_t index) {
        const QKeyCombination keys = bound_[index].keys;
        const HotKey hot = HotKeyOf(keys);
        if (hot.key == 0) return kNoSuchKey;
        const int id = kFirstId + static_cast<int>(index);
        // The system sends one message per press, not one per repeat of a held key.
        if (RegisterHotKey(window_, id, hot.modifiers | MOD_NOREPEAT, hot.key)) {
            registered_.push_back(id);
            return {};
        }
        const DWORD error = GetLastError();
        qCDebug(lcKeys) << "RegisterHotKey" << hot.modifiers << hot.key << "failed with" << error;
        return error == ERROR_HOTKEY_ALREADY_REGISTERED ? kHeldElsewhere : kNoSuchKey;
    }

    void UnregisterAll() {
        for (const int id : registered_) UnregisterHotKey(window_, id);
        registered_.clear();
    }

    void Fire(int id) {
        const auto index = static_cast<std::size_t>(id - kFirstId);
        if (id < kFirstId || index >= bound_.size() || !activated) return;
        const std::string name = bound_[index].id;  // the handler may bind anew
        activated(name);
    }

    HWND window_;
    std::vector<GlobalKey> bound_;
    std::vector<int> registered_;
};

}  // namespace

std::unique_ptr<GlobalKeys> MakeWindowsGlobalKeys(QWidget&) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &WindowsGlobalKeys::Receive;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kClassName;
    // A second listener finds the class already there.
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
        return nullptr;
    const HWND window = CreateWindowExW(0, kClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        instance, nullptr);
    if (!window) return nullptr;
    return std::make_unique<WindowsGlobalKeys>(window);
}

}  // namespace quellon::qt
