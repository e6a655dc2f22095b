#include <windows.h>

#include "platform/os/folders.h"
#include "platform/os/wide_win.h"

namespace quellon::os {

// Windows answers for its access lists and the read-only attribute only when asked to open:
// a probe file that goes away as soon as it is closed, or with the process.
bool MayCreateFilesIn(const std::string& dir) {
    wchar_t name[64];
    wsprintfW(name, L"\\.quellon-probe-%lu-%lu", GetCurrentProcessId(), GetTickCount());
    const std::wstring probe = Widen(dir) + name;
    const HANDLE h = CreateFileW(
        probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
        FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

bool MayWriteFile(const std::string& path) {
    // Opening for writing changes nothing; sharing everything disturbs no other program.
    const HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_SHARING_VIOLATION;
    const bool regular = GetFileType(h) == FILE_TYPE_DISK;
    CloseHandle(h);
    return regular;
}

}  // namespace quellon::os
