// The system's hot keys alone in a program of its own, for a check under Wine.
//   hot_key_probe <output file> <characters>   registers Ctrl+Alt+<each character> and says on
//                                              its output what became of each, and each press
//   hot_key_probe <output file> --editor       a text field that says what it holds after each
//                                              change: the window with the focus
// Each runs until it is ended.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/os/hot_keys.h"

namespace {

FILE* out = nullptr;

void Say(const std::string& line) {
    std::fputs((line + "\n").c_str(), out);
    std::fflush(out);
}

LRESULT CALLBACK EditorWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) {
        char text[256] = {};
        GetWindowTextA(reinterpret_cast<HWND>(lParam), text, sizeof text);
        Say(std::string("text ") + text);
        return 0;
    }
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(window, message, wParam, lParam);
}

bool ShowEditor() {
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &EditorWindow;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"HotKeyProbeEditor";
    if (!RegisterClassW(&windowClass)) return false;
    const HWND window = CreateWindowW(L"HotKeyProbeEditor", L"editor", WS_OVERLAPPEDWINDOW, 50, 50,
                                      400, 200, nullptr, nullptr, windowClass.hInstance, nullptr);
    const HWND edit = CreateWindowW(L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 360,
                                    30, window, nullptr, windowClass.hInstance, nullptr);
    if (!window || !edit) return false;
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    SetFocus(edit);
    return true;
}

}  // namespace

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 3) return 2;
    out = _wfopen(argv[1], L"w");
    if (out == nullptr) return 3;
    const std::wstring keys = argv[2];
    std::unique_ptr<quellon::os::SystemHotKeys> hotKeys;
    if (keys == L"--editor") {
        if (!ShowEditor()) return 4;
    } else {
        // The characters are letters and digits: one byte each in the output.
        hotKeys = quellon::os::MakeSystemHotKeys([&keys](int id) {
            Say(std::string("activated ") +
                static_cast<char>(keys[static_cast<std::size_t>(id - 1)]));
        });
        if (!hotKeys) return 4;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            using Outcome = quellon::os::SystemHotKeys::Outcome;
            const Outcome outcome = hotKeys->Register(
                static_cast<int>(i + 1), quellon::os::kHotKeyControl | quellon::os::kHotKeyAlt,
                static_cast<unsigned>(keys[i]));
            Say((outcome == Outcome::kTaken           ? "taken "
                 : outcome == Outcome::kHeldElsewhere ? "held-elsewhere "
                                                      : "failed ") +
                std::string(1, static_cast<char>(keys[i])));
        }
    }
    Say("ready");
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
