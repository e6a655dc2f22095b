#include <windows.h>
#include <winioctl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/os/file_policy.h"
#include "platform/os/file_primitives.h"
#include "platform/os/os.h"
#include "platform/os/wide_win.h"

namespace quellon::os {
namespace {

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

// The NT status under the last error: ERROR_ACCESS_DENIED stands both for a file that is not
// this user's to change and for one that another program holds (a delete pending, a rename's
// target open without sharing), and only the status tells them apart.
LONG LastNtStatus() {
    using Getter = LONG(WINAPI*)();
    static const auto get = reinterpret_cast<Getter>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetLastNtStatus")));
    return get != nullptr ? get() : 0;
}

constexpr LONG kStatusSharingViolation = static_cast<LONG>(0xC0000043);
constexpr LONG kStatusFileLockConflict = static_cast<LONG>(0xC0000054);
constexpr LONG kStatusLockNotGranted = static_cast<LONG>(0xC0000055);
constexpr LONG kStatusDeletePending = static_cast<LONG>(0xC0000056);

// What GetLastError says, in the policy's terms; called at once after the failed call.
FileStatus StatusOf(DWORD error) {
    using Kind = FileStatus::Kind;
    Kind kind = Kind::Failed;
    std::string why = "error " + std::to_string(error);
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            kind = Kind::Missing;
            break;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            kind = Kind::Exists;
            break;
        // Held for a moment by a virus scanner, the search indexer or a sync client.
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_DELETE_PENDING:
            kind = Kind::Busy;
            break;
        case ERROR_ACCESS_DENIED: {
            const LONG status = LastNtStatus();
            const bool held = status == kStatusSharingViolation ||
                              status == kStatusFileLockConflict ||
                              status == kStatusLockNotGranted || status == kStatusDeletePending;
            kind = held ? Kind::Busy : Kind::Denied;
            char hex[16];
            std::snprintf(hex, sizeof hex, "%08lx", static_cast<unsigned long>(status));
            why += held ? " (held, status 0x" : " (refused, status 0x";
            why += hex;
            why += ")";
            break;
        }
        // FAT has no hard links.
        case ERROR_INVALID_FUNCTION:
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_PARAMETER:
            kind = Kind::Unsupported;
            break;
        case ERROR_WRITE_PROTECT:
        case ERROR_FILE_READ_ONLY:
            kind = Kind::Denied;
            break;
        default:
            break;
    }
    return {kind, why};
}

FileStatus Result(BOOL ok) { return ok ? FileStatus{} : StatusOf(GetLastError()); }

// A rename over a file says ERROR_ACCESS_DENIED both when the target is held open without
// delete sharing (a scanner, a sync client) and when it may not be replaced at all; the target,
// opened for deletion, tells which. Called at once after the failed rename.
FileStatus ReplaceFailure(const std::wstring& target) {
    const DWORD error = GetLastError();
    FileStatus status = StatusOf(error);
    if (error != ERROR_ACCESS_DENIED || status.kind != FileStatus::Kind::Denied) return status;
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
        status.why += ", the file is read-only";
        return status;
    }
    const HANDLE probe =
        CreateFileW(target.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);  // it may be deleted now: it was held at that moment
        return {FileStatus::Kind::Busy, status.why + ", held for a moment"};
    }
    const FileStatus probed = StatusOf(GetLastError());
    if (probed.kind == FileStatus::Kind::Busy)
        return {FileStatus::Kind::Busy, status.why + ", held: " + probed.why};
    return status;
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
        if (!ReadFile(file_.get(), buffer, chunk, &n, nullptr)) {
            failed_ = true;
            return 0;
        }
        return n;
    }
    bool ReadFailed() const override { return failed_; }

  private:
    Handle file_;
    std::int64_t size_;
    bool failed_ = false;
};

class WinNewFile final : public NewFile {
  public:
    explicit WinNewFile(HANDLE h) : file_(h) {}
    std::optional<std::size_t> WriteSome(const void* data, std::size_t size,
                                         FileStatus* status) override {
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(file_.get(), data, chunk, &written, nullptr)) {
            *status = StatusOf(GetLastError());
            return std::nullopt;
        }
        return written;
    }
    FileStatus Flush() override { return Result(FlushFileBuffers(file_.get())); }
    // A new file takes its folder's inherited permissions, which is what the one it replaces
    // had unless someone set them by hand.
    FileStatus KeepPermissionsOf(const FileFacts&, bool) override { return {}; }
    FileStatus Close() override { return Result(file_.reset()); }

  private:
    Handle file_;
};

// An exclusive lock on one byte at `at`, taken without waiting.
FileStatus LockByte(HANDLE file, OVERLAPPED at) {
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
        return {};
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING)
        return {FileStatus::Kind::Busy, "error " + std::to_string(error)};
    return StatusOf(error);
}

// LockFileEx on an open lock file; closing the handle lets go of the lock.
class WinLockFile final : public LockFile {
  public:
    explicit WinLockFile(HANDLE h) : file_(h) {}

    FileStatus Lock() override { return LockByte(file_.get(), OVERLAPPED{}); }

    void Unlock() override {
        OVERLAPPED at = {};
        UnlockFileEx(file_.get(), 0, 1, 0, &at);
    }

    // The lock file is opened without FILE_SHARE_DELETE, so nobody can take its name away
    // while it is open here.
    bool IsNamedBy(const std::string&) override { return true; }

  private:
    Handle file_;
};

// A list rewritten where it stands. Its lock is a byte range far past any list's end, so that
// readers, whom Windows would shut out of a locked range, still read it whole.
class WinRewritableFile final : public RewritableFile {
  public:
    explicit WinRewritableFile(HANDLE h) : file_(h) {}

    FileStatus Lock() override { return LockByte(file_.get(), LockRange()); }
    void Unlock() override {
        OVERLAPPED at = LockRange();
        UnlockFileEx(file_.get(), 0, 1, 0, &at);
    }
    // Opened without FILE_SHARE_DELETE: nobody can take its name away while it is open here.
    bool IsNamedBy(const std::string&) override { return true; }

    std::optional<std::size_t> ReadAt(std::uint64_t offset, void* data, std::size_t size,
                                      FileStatus* status) override {
        OVERLAPPED at = At(offset);
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD read = 0;
        if (!ReadFile(file_.get(), data, chunk, &read, &at)) {
            const DWORD error = GetLastError();
            if (error == ERROR_HANDLE_EOF) return 0;
            *status = StatusOf(error);
            return std::nullopt;
        }
        return read;
    }
    FileStatus WriteAt(std::uint64_t offset, std::string_view bytes) override {
        while (!bytes.empty()) {
            OVERLAPPED at = At(offset);
            const DWORD chunk =
                bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
            DWORD written = 0;
            if (!WriteFile(file_.get(), bytes.data(), chunk, &written, &at))
                return StatusOf(GetLastError());
            if (written == 0) return {FileStatus::Kind::Failed, "nothing was written"};
            bytes.remove_prefix(written);
            offset += written;
        }
        return {};
    }
    FileStatus Truncate(std::uint64_t size) override {
        FILE_END_OF_FILE_INFO end{};
        end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
        return Result(SetFileInformationByHandle(file_.get(), FileEndOfFileInfo, &end, sizeof end));
    }
    FileStatus Flush() override { return Result(FlushFileBuffers(file_.get())); }

  private:
    static OVERLAPPED At(std::uint64_t offset) {
        OVERLAPPED at = {};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        return at;
    }
    static OVERLAPPED LockRange() { return At(std::uint64_t{1} << 62); }

    Handle file_;
};

class WinPrimitives final : public FilePrimitives {
  public:
    const PathRules& Rules() const override { return kWindowsPaths; }

    std::unique_ptr<RegularFile> OpenRegular(const std::string& path, OpenStatus* status) override {
        return OpenRegularFile(path, status);
    }

    // GetFileAttributesW describes a link itself, not what it names.
    bool Exists(const std::string& path) override {
        return GetFileAttributesW(Widen(path).c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    FileFacts Inspect(const std::string& path) override {
        FileFacts facts;
        const std::wstring wide = Widen(path);
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD error = GetLastError();
            facts.kind = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                             ? FileFacts::Kind::Missing
                             : FileFacts::Kind::Other;
            return facts;
        }
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            facts.kind = FileFacts::Kind::Other;
            return facts;
        }
        facts.kind = FileFacts::Kind::Regular;
        facts.mode = attributes;
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return facts;
        // The ACL decides: asked by opening for writing. A file that another program holds
        // is one this user may write once it is let go.
        Handle file(CreateFileW(wide.c_str(), FILE_WRITE_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        facts.mayWrite = file.ok() || StatusOf(GetLastError()).kind != FileStatus::Kind::Denied;
        return facts;
    }

    // A symbolic link's own target, read from its reparse data, so that a link to a list not
    // made yet is followed as on any other system. Other reparse points (a cloud-sync client's
    // placeholder, deduplicated files) are the file itself.
    std::optional<std::string> ReadLink(const std::string& path) override {
        const std::wstring wide = Widen(path);
        const DWORD attributes = GetFileAttributesW(wide.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES ||
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0)
            return std::nullopt;
        Handle link(CreateFileW(
            wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        if (!link.ok()) return std::string();
        std::vector<unsigned char> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
        DWORD size = 0;
        if (!DeviceIoControl(link.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                             static_cast<DWORD>(data.size()), &size, nullptr))
            return std::string();
        // The symbolic link layout of the reparse data: a tag, lengths, then the substitute
        // and print names as offsets into a UTF-16 buffer at byte 20.
        const auto field = [&](std::size_t at) {
            std::uint16_t v = 0;
            std::memcpy(&v, data.data() + at, sizeof v);
            return std::size_t{v};
        };
        ULONG tag = 0;
        std::memcpy(&tag, data.data(), sizeof tag);
        if (tag != IO_REPARSE_TAG_SYMLINK || size < 20) return std::nullopt;
        std::size_t offset = field(12), length = field(14);  // the print name
        if (length == 0) offset = field(8), length = field(10);
        if (20 + offset + length > size || length % 2 != 0) return std::string();
        std::wstring target(length / 2, L'\0');
        std::memcpy(target.data(), data.data() + 20 + offset, length);
        if (target.starts_with(L"\\??\\")) target.erase(0, 4);
        return Narrow(target);
    }

    std::unique_ptr<NewFile> CreateExclusive(const std::string& path, bool,
                                             FileStatus* status) override {
        Handle file(CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.ok()) {
            *status = StatusOf(GetLastError());
            return nullptr;
        }
        return std::make_unique<WinNewFile>(file.release());
    }

    FileStatus Replace(const std::string& from, const std::string& to) override {
        const std::wstring target = Widen(to);
        if (MoveFileExW(Widen(from).c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return {};
        return ReplaceFailure(target);
    }
    FileStatus LinkNoReplace(const std::string& from, const std::string& to) override {
        return Result(CreateHardLinkW(Widen(to).c_str(), Widen(from).c_str(), nullptr));
    }
    // Without MOVEFILE_REPLACE_EXISTING the move fails when anything has the name.
    FileStatus RenameNoReplace(const std::string& from, const std::string& to) override {
        return Result(MoveFileExW(Widen(from).c_str(), Widen(to).c_str(), MOVEFILE_WRITE_THROUGH));
    }
    FileStatus Remove(const std::string& path) override {
        return Result(DeleteFileW(Widen(path).c_str()));
    }
    // MOVEFILE_WRITE_THROUGH has already made the names durable.
    FileStatus SyncFolder(const std::string&) override { return {}; }

    std::unique_ptr<LockFile> OpenLockFile(const std::string& lockPath, const FileFacts&,
                                           FileStatus* status) override {
        Handle file(CreateFileW(Widen(lockPath).c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
        if (!file.ok()) {
            *status = StatusOf(GetLastError());
            return nullptr;
        }
        if (GetFileType(file.get()) != FILE_TYPE_DISK) {
            *status = {FileStatus::Kind::Failed, "the lock file is no file"};
            return nullptr;
        }
        return std::make_unique<WinLockFile>(file.release());
    }

    std::unique_ptr<RewritableFile> OpenForRewrite(const std::string& path,
                                                   FileStatus* status) override {
        Handle file(CreateFileW(Widen(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.ok()) {
            *status = StatusOf(GetLastError());
            return nullptr;
        }
        BY_HANDLE_FILE_INFORMATION info;
        if (GetFileType(file.get()) != FILE_TYPE_DISK ||
            !GetFileInformationByHandle(file.get(), &info) ||
            (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            *status = {FileStatus::Kind::Failed, "no regular file"};
            return nullptr;
        }
        return std::make_unique<WinRewritableFile>(file.release());
    }

    bool ReplacesOpenFiles() const override { return false; }

    // Windows lists no lock holders: a lock file this user cannot open is waited on, never
    // taken over.
    std::optional<FileIdentity> IdentityOf(const std::string& path) override {
        if (!Exists(path)) return std::nullopt;
        return FileIdentity{};
    }
    LockHolder WhoHolds(const FileIdentity&) override { return LockHolder::Unknown; }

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

std::unique_ptr<FilePrimitives> MakeSystemPrimitives() { return std::make_unique<WinPrimitives>(); }

std::unique_ptr<FileSystem> MakeFileSystem() { return MakeFileSystemOver(MakeSystemPrimitives()); }

}  // namespace quellon::os
