#include <windows.h>

#include <chrono>
#include <random>
#include <string>
#include <thread>

#include "platform/os/log.h"
#include "platform/os/os.h"
#include "platform/os/regular_file.h"
#include "platform/os/wide_win.h"

namespace quellon::os {
namespace {

constexpr auto kLockPatience = std::chrono::seconds(1);

// Closes a file handle when it goes out of scope.
class Handle {
  public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    bool ok() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    bool reset() {
        const HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return h == INVALID_HANDLE_VALUE || h == nullptr || CloseHandle(h) != 0;
    }
    HANDLE release() {
        const HANDLE h = h_;
        h_ = INVALID_HANDLE_VALUE;
        return h;
    }

  private:
    HANDLE h_;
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

class WinRegularFile final : public RegularFile {
  public:
    WinRegularFile(HANDLE h, std::int64_t size) : file_(h), size_(size) {}
    std::int64_t Size() const override { return size_; }
    std::int64_t Seek(std::int64_t offset, From from) override {
        LARGE_INTEGER distance, position;
        distance.QuadPart = offset;
        const DWORD method = from == From::Start     ? FILE_BEGIN
                             : from == From::Current ? FILE_CURRENT
                                                     : FILE_END;
        if (!SetFilePointerEx(file_.get(), distance, &position, method)) return -1;
        return position.QuadPart;
    }
    std::size_t Read(void* buffer, std::size_t size) override {
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD n = 0;
        if (!ReadFile(file_.get(), buffer, chunk, &n, nullptr)) return 0;
        return n;
    }

  private:
    Handle file_;
    std::int64_t size_;
};

// The file a link ends at; the path itself when it is no link or names nothing yet.
std::wstring LinkTarget(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
        return path;
    Handle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.ok()) return {};
    std::wstring target(32768, L'\0');
    const DWORD n = GetFinalPathNameByHandleW(
        file.get(), target.data(), static_cast<DWORD>(target.size()), FILE_NAME_NORMALIZED);
    if (n == 0 || n >= target.size()) return {};
    target.resize(n);
    return target;
}

// A new file in `dir` under a fresh name, holding the bytes, flushed to disk; its path, or
// empty (and nothing left behind) when any step fails.
std::wstring WriteTemporary(const std::wstring& dir, const std::wstring& prefix, const void* data,
                            std::size_t size) {
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        wchar_t suffix[17];
        swprintf(suffix, 17, L"%08x%08x", random(), random());
        const std::wstring temp = dir + L"\\" + prefix + suffix;
        Handle file(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.ok()) {
            if (GetLastError() == ERROR_FILE_EXISTS) continue;
            QUELLON_LOG(Files,
                        "cannot create a file in " << Narrow(dir) << ": error " << GetLastError());
            return {};
        }
        // The new contents reach the disk before any name points at them.
        bool ok = WriteAll(file.get(), data, size) && FlushFileBuffers(file.get());
        ok = file.reset() && ok;
        if (!ok) {
            QUELLON_LOG(Files, "cannot write " << Narrow(temp) << ": error " << GetLastError());
            DeleteFileW(temp.c_str());
            return {};
        }
        return temp;
    }
    return {};
}

class WinLock final : public FileLock {
  public:
    explicit WinLock(HANDLE h) : file_(h) {}  // closing the handle releases the lock

  private:
    Handle file_;
};

class WinFileSystem final : public FileSystem {
  public:
    bool Exists(const std::string& path) const override {
        return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    FileRead ReadAll(const std::string& path, std::size_t maxBytes) const override {
        return ReadRegularFile(path, maxBytes);
    }

    bool CreateAtomically(const std::string& path, std::span<const std::uint8_t> bytes) override {
        const std::wstring target = Widen(path);
        const std::wstring temp =
            WriteTemporary(FolderOf(target), Widen(kNewFileTempPrefix), bytes.data(), bytes.size());
        if (temp.empty()) return false;
        // Without MOVEFILE_REPLACE_EXISTING the move fails when anything has the name.
        if (MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) == 0) {
            QUELLON_LOG(Files, "cannot create " << path << ": error " << GetLastError());
            DeleteFileW(temp.c_str());
            return false;
        }
        return true;
    }

    bool ReplaceAtomically(const std::string& path, std::string_view bytes) override {
        // Through a link the target is replaced and the link kept.
        const std::wstring target = LinkTarget(Widen(path));
        if (target.empty()) return false;
        const DWORD attributes = GetFileAttributesW(target.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES &&
            (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0)
            return false;
        const std::wstring temp =
            WriteTemporary(FolderOf(target), Widen(kWriteTempPrefix), bytes.data(), bytes.size());
        if (temp.empty()) return false;
        if (MoveFileExW(temp.c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
            QUELLON_LOG(Files, "cannot replace " << path << ": error " << GetLastError());
            DeleteFileW(temp.c_str());
            return false;
        }
        return true;
    }

    std::unique_ptr<FileLock> LockForUpdate(const std::string& path) override {
        const std::wstring lockPath = Widen(path + ".lock");
        Handle file(CreateFileW(lockPath.c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT,
                                nullptr));
        if (!file.ok() || GetFileType(file.get()) != FILE_TYPE_DISK) {
            QUELLON_LOG(Files,
                        "cannot open the lock file " << path << ".lock: error " << GetLastError());
            return nullptr;
        }
        const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
        for (;;) {
            OVERLAPPED at = {};
            if (LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                           &at))
                break;
            if (std::chrono::steady_clock::now() > deadline) {
                QUELLON_LOG(Files, "cannot lock " << path << ".lock: error " << GetLastError());
                return nullptr;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const std::wstring target = LinkTarget(Widen(path));
        RemoveStaleTemporaries(Narrow(FolderOf(target.empty() ? Widen(path) : target)));
        return std::make_unique<WinLock>(file.release());
    }

    bool SetHidden(const std::string& path) override {
        return SetFileAttributesW(Widen(path).c_str(), FILE_ATTRIBUTE_HIDDEN) != 0;
    }
};

}  // namespace

std::unique_ptr<RegularFile> OpenRegularFile(const std::string& path, OpenStatus* status) {
    OpenStatus ignored;
    OpenStatus& result = status != nullptr ? *status : ignored;
    Handle file(CreateFileW(Widen(path).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.ok()) {
        const DWORD error = GetLastError();
        result = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                     ? OpenStatus::Missing
                     : OpenStatus::Failed;
        return nullptr;
    }
    // Devices (CON, NUL, COM1) and pipes open like files; only a disk file is read.
    BY_HANDLE_FILE_INFORMATION info;
    if (GetFileType(file.get()) != FILE_TYPE_DISK ||
        !GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        result = OpenStatus::NotRegular;
        return nullptr;
    }
    LARGE_INTEGER size;
    size.LowPart = info.nFileSizeLow;
    size.HighPart = static_cast<LONG>(info.nFileSizeHigh);
    result = OpenStatus::Ok;
    return std::make_unique<WinRegularFile>(file.release(), size.QuadPart);
}

std::unique_ptr<FileSystem> MakeFileSystem() { return std::make_unique<WinFileSystem>(); }

}  // namespace quellon::os
