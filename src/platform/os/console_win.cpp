#include <windows.h>
// after windows.h
#include <shellapi.h>

#include "platform/os/os.h"
#include "platform/os/wide_win.h"

namespace quellon::os {

// The command line as Windows keeps it, in UTF-16: argv holds only what the ANSI code page can.
std::vector<std::string> ProgramArguments(int, char**) {
    std::vector<std::string> arguments;
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) return arguments;
    for (int i = 1; i < count; ++i) arguments.push_back(Narrow(wide[i]));
    LocalFree(wide);
    return arguments;
}

// A windowed program has no console of its own: it writes to the console it was started from,
// where there is one, and to its standard handles otherwise (redirected to a file or a pipe).
void PrintToConsole(std::string_view text, bool error) {
    const DWORD which = error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE;
    HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) {
        if (AttachConsole(ATTACH_PARENT_PROCESS) == 0) return;
        handle = GetStdHandle(which);
    }
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode) != 0) {
        const std::wstring wide = Widen(text);
        DWORD written = 0;
        WriteConsoleW(handle, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
        return;
    }
    DWORD written = 0;
    WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace quellon::os
