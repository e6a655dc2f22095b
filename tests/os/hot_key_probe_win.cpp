// The system's hot keys alone in a program of its own, for a check under Wine: registers
// Ctrl+Alt+<each character named on the command line> and says on its output what became of
// each and each press, until it is ended. Usage: hot_key_probe <output file> <characters>.
#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/os/hot_keys.h"

int main() {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv == nullptr || argc != 3) return 2;
    FILE* out = _wfopen(argv[1], L"w");
    if (out == nullptr) return 3;
    const std::wstring keys = argv[2];
    // The characters are letters and digits.
    const auto say = [out](const char* what, wchar_t key) {
        std::fprintf(out, "%s %c\n", what, static_cast<char>(key));
        std::fflush(out);
    };
    const auto hotKeys = quellon::os::MakeSystemHotKeys(
        [&](int id) { say("activated", keys[static_cast<std::size_t>(id - 1)]); });
    if (!hotKeys) return 4;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const auto outcome = hotKeys->Register(
            static_cast<int>(i + 1), quellon::os::kHotKeyControl | quellon::os::kHotKeyAlt,
            static_cast<unsigned>(keys[i]));
        say(outcome == quellon::os::SystemHotKeys::Outcome::kTaken           ? "taken"
            : outcome == quellon::os::SystemHotKeys::Outcome::kHeldElsewhere ? "held-elsewhere"
                                                                             : "failed",
            keys[i]);
    }
    std::fputs("ready\n", out);
    std::fflush(out);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
    return 0;
}
