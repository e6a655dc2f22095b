#include <windows.h>

#include <string>

#include "platform/os/os.h"
#include "platform/os/wide_win.h"

namespace quellon::os {
namespace {

// Closes a file handle when it goes out of scope.
struct Handle {
    HANDLE h;
    explicit Handle(HANDLE h) : h(h) {}
    ~Handle() {
        if (ok()) CloseHandle(h);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool ok() const { return h != INVALID_HANDLE_VALUE; }
};

bool WriteAll(HANDLE h, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(h, p, chunk, &written, nullptr) || written == 0) return false;
        p += written;
        size -= written;
    }
    return true;
}

std::wstring FolderOf(const std::wstring& path) {
    const auto cut = path.find_last_of(L"\\/");
    return cut == std::wstring::npos ? std::wstring(L".") : path.substr(0, cut);
}

class WinFileSystem final : public FileSystem {
public:
    bool Exists(const std::string& path) const override {
        return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    std::optional<std::string> ReadAll(const std::string& path) const override {
        Handle file(CreateFileW(Widen(path).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.ok()) return std::nullopt;  // a folder cannot be opened this way either
        std::string bytes;
        char buffer[65536];
        for (;;) {
            DWORD n = 0;
            if (!ReadFile(file.h, buffer, sizeof buffer, &n, nullptr)) return std::nullopt;
            if (n == 0) return bytes;
            bytes.append(buffer, n);
        }
    }

    bool WriteNew(const std::string& path, std::span<const std::uint8_t> bytes) override {
        Handle file(CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        return file.ok() && WriteAll(file.h, bytes.data(), bytes.size());
    }

    bool ReplaceAtomically(const std::string& path, std::string_view bytes) override {
        const std::wstring target = Widen(path);
        const DWORD attributes = GetFileAttributesW(target.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0)
            return false;
        wchar_t temp[MAX_PATH + 1] = {};
        if (GetTempFileNameW(FolderOf(target).c_str(), L"qln", 0, temp) == 0) return false;
        bool ok;
        {
            Handle file(CreateFileW(temp, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
            // The new contents reach the disk before the name points at them.
            ok = file.ok() && WriteAll(file.h, bytes.data(), bytes.size()) &&
                 FlushFileBuffers(file.h);
        }
        if (ok) ok = MoveFileExW(temp, target.c_str(),
                                 MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
        if (!ok) DeleteFileW(temp);
        return ok;
    }

    bool SetHidden(const std::string& path) override {
        return SetFileAttributesW(Widen(path).c_str(), FILE_ATTRIBUTE_HIDDEN) != 0;
    }
};

}  // namespace

std::unique_ptr<FileSystem> MakeFileSystem() { return std::make_unique<WinFileSystem>(); }

}  // namespace quellon::os
