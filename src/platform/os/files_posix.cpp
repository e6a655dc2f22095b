#include "platform/os/files_posix.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "platform/os/file_policy.h"
#include "platform/os/file_primitives.h"
#include "platform/os/os.h"

namespace quellon::os {
namespace {

using Kind = FileStatus::Kind;

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        reset();
        fd_ = other.release();
        return *this;
    }
    int get() const { return fd_; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    bool ok() const { return fd_ >= 0; }
    // Closes now; false when the close reports an error (a write that never reached the disk).
    bool reset() {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || close(fd) == 0;
    }

  private:
    int fd_;
};

int OpenCall(const char* path, int flags, mode_t mode) { return open(path, flags, mode); }
int RenameNoReplaceCall(const char* from, const char* to) {
    return renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
}

const PosixFileCalls kRealCalls{
    &OpenCall, &read, &write, &fsync, &fchmod, &rename, &RenameNoReplaceCall, &link};

// What errno says, in the policy's terms.
FileStatus StatusOf(int error) {
    Kind kind = Kind::Failed;
    switch (error) {
        case ENOENT:
        case ENOTDIR:
            kind = Kind::Missing;
            break;
        case EEXIST:
            kind = Kind::Exists;
            break;
        case EBUSY:
        case ETXTBSY:
            kind = Kind::Busy;
            break;
        // What a file system says of a call it does not have: FAT's link(), an old FUSE
        // file system's renameat2 flags or fchmod.
        case EPERM:
        case ENOSYS:
        case EINVAL:
        case EOPNOTSUPP:
#if ENOTSUP != EOPNOTSUPP
        case ENOTSUP:
#endif
            kind = Kind::Unsupported;
            break;
        case EACCES:
        case EROFS:
            kind = Kind::Denied;
            break;
        default:
            break;
    }
    return {kind, std::strerror(error)};
}

FileStatus Result(int rc) { return rc == 0 ? FileStatus{} : StatusOf(errno); }

class PosixRegularFile final : public RegularFile {
  public:
    PosixRegularFile(int fd, std::int64_t size, const PosixFileCalls& calls)
        : fd_(fd), size_(size), calls_(calls) {}
    std::int64_t Size() const override { return size_; }
    std::int64_t Seek(std::int64_t offset, From from) override {
        const int whence = from == From::Start     ? SEEK_SET
                           : from == From::Current ? SEEK_CUR
                                                   : SEEK_END;
        return lseek(fd_.get(), static_cast<off_t>(offset), whence);
    }
    std::size_t Read(void* buffer, std::size_t size) override {
        for (;;) {
            const ssize_t n = calls_.read(fd_.get(), buffer, size);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) failed_ = true;
            return n < 0 ? 0 : static_cast<std::size_t>(n);
        }
    }
    bool ReadFailed() const override { return failed_; }

  private:
    Fd fd_;
    std::int64_t size_;
    const PosixFileCalls& calls_;
    bool failed_ = false;
};

std::unique_ptr<RegularFile> OpenRegularWith(const PosixFileCalls& calls, const std::string& path,
                                             OpenStatus* status) {
    OpenStatus ignored;
    OpenStatus& result = status != nullptr ? *status : ignored;
    // O_NONBLOCK: opening a FIFO would otherwise wait for a writer for ever.
    Fd fd(calls.open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
    if (!fd.ok()) {
        result = errno == ENOENT || errno == ENOTDIR ? OpenStatus::Missing : OpenStatus::Failed;
        return nullptr;
    }
    struct stat st {};
    if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        result = OpenStatus::NotRegular;
        return nullptr;
    }
    const int flags = fcntl(fd.get(), F_GETFL);
    if (flags >= 0) fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
    result = OpenStatus::Ok;
    return std::make_unique<PosixRegularFile>(fd.release(), static_cast<std::int64_t>(st.st_size),
                                              calls);
}

// Gives an open file the owner, group and (with `withMode`) permissions of `model`, as far as
// this process may: root keeps a user's file the user's; a user keeps a shared group where they
// belong to it, and where they cannot, the group gets no more than everyone else.
FileStatus KeepPermissions(const PosixFileCalls& calls, int fd, const FileFacts& model,
                           bool withMode) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return StatusOf(errno);
    FileStatus status;
    bool groupKept = st.st_gid == model.group;
    if (st.st_uid != model.owner || !groupKept) {
        if (fchown(fd, model.owner, model.group) == 0) {
            groupKept = true;
        } else {
            status = StatusOf(errno);  // only root gives a file away
            if (!groupKept && fchown(fd, static_cast<uid_t>(-1), model.group) == 0)
                groupKept = true;
        }
    }
    if (!withMode) return status;
    // Never setuid or setgid: a list is no program.
    mode_t mode = model.mode & 0777;
    if (!groupKept) mode = (mode & ~mode_t{070}) | ((mode & 07) << 3);
    if ((st.st_mode & 07777) != mode && calls.fchmod(fd, mode) != 0) status = StatusOf(errno);
    return status;
}

class PosixNewFile final : public NewFile {
  public:
    PosixNewFile(int fd, const PosixFileCalls& calls) : fd_(fd), calls_(calls) {}

    std::optional<std::size_t> WriteSome(const void* data, std::size_t size,
                                         FileStatus* status) override {
        for (;;) {
            const ssize_t n = calls_.write(fd_.get(), data, size);
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno == EINTR) continue;
            *status = StatusOf(errno);
            return std::nullopt;
        }
    }
    FileStatus Flush() override { return Result(calls_.fsync(fd_.get())); }
    FileStatus KeepPermissionsOf(const FileFacts& model, bool withMode) override {
        return KeepPermissions(calls_, fd_.get(), model, withMode);
    }
    FileStatus Close() override { return fd_.reset() ? FileStatus{} : StatusOf(errno); }

  private:
    Fd fd_;
    const PosixFileCalls& calls_;
};

// What a flock() that failed says: another holds it, or something else.
FileStatus FlockFailure(int error) {
    return error == EWOULDBLOCK || error == EINTR ? FileStatus{Kind::Busy, std::strerror(error)}
                                                  : StatusOf(error);
}

// Whether `path` names the open file (links followed or not).
bool IsNamedBy(int fd, const std::string& path, bool followLinks) {
    struct stat held {
    }, named{};
    const int rc = followLinks ? stat(path.c_str(), &named) : lstat(path.c_str(), &named);
    return fstat(fd, &held) == 0 && rc == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

// flock() on an open lock file; closing the descriptor lets go of the lock.
class PosixLockFile final : public LockFile {
  public:
    PosixLockFile(int fd, std::string path, const PosixFileCalls& calls)
        : fd_(fd), path_(std::move(path)), calls_(calls) {}

    FileStatus Lock() override {
        if (flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) return {};
        // NFS locks a file only as far as it was opened for writing: the same file again, so.
        if (errno == EBADF) {
            Fd writable(
                calls_.open(path_.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0));
            if (!writable.ok()) return StatusOf(errno);
            if (!SameFile(writable.get(), fd_.get())) return {Kind::Busy, "replaced meanwhile"};
            if (flock(writable.get(), LOCK_EX | LOCK_NB) == 0) {
                fd_ = std::move(writable);
                return {};
            }
        }
        return FlockFailure(errno);
    }

    void Unlock() override { flock(fd_.get(), LOCK_UN); }

    bool IsNamedBy(const std::string& path) override {
        return os::IsNamedBy(fd_.get(), path, false);
    }

  private:
    static bool SameFile(int a, int b) {
        struct stat sa {
        }, sb{};
        return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
               sa.st_ino == sb.st_ino;
    }

    Fd fd_;
    std::string path_;
    const PosixFileCalls& calls_;
};

// A list rewritten where it stands, locked with flock() on its own descriptor.
class PosixRewritableFile final : public RewritableFile {
  public:
    PosixRewritableFile(int fd, const PosixFileCalls& calls) : fd_(fd), calls_(calls) {}

    FileStatus Lock() override {
        if (flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) return {};
        return FlockFailure(errno);
    }
    void Unlock() override { flock(fd_.get(), LOCK_UN); }
    // Links followed, as the file was opened.
    bool IsNamedBy(const std::string& path) override {
        return os::IsNamedBy(fd_.get(), path, true);
    }

    std::optional<std::size_t> ReadAt(std::uint64_t offset, void* data, std::size_t size,
                                      FileStatus* status) override {
        for (;;) {
            const ssize_t n = pread(fd_.get(), data, size, static_cast<off_t>(offset));
            if (n >= 0) return static_cast<std::size_t>(n);
            if (errno == EINTR) continue;
            *status = StatusOf(errno);
            return std::nullopt;
        }
    }
    FileStatus WriteAt(std::uint64_t offset, std::string_view bytes) override {
        while (!bytes.empty()) {
            const ssize_t n =
                pwrite(fd_.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return StatusOf(errno);
            if (n == 0) return {Kind::Failed, "nothing was written"};
            bytes.remove_prefix(static_cast<std::size_t>(n));
            offset += static_cast<std::uint64_t>(n);
        }
        return {};
    }
    FileStatus Truncate(std::uint64_t size) override {
        return Result(ftruncate(fd_.get(), static_cast<off_t>(size)));
    }
    FileStatus Flush() override { return Result(calls_.fsync(fd_.get())); }

  private:
    Fd fd_;
    const PosixFileCalls& calls_;
};

// The holders of flock() locks, as the kernel lists them: "1: FLOCK ADVISORY WRITE 42
// 08:01:1234 0 EOF", the file as major:minor (hex) and inode. A line with "->" is a waiter.
LockHolder HolderInLockTable(const FileIdentity& file) {
    std::FILE* table = std::fopen("/proc/locks", "re");
    if (table == nullptr) return LockHolder::Unknown;
    LockHolder holder = LockHolder::Nobody;
    char line[512];
    while (holder == LockHolder::Nobody && std::fgets(line, sizeof line, table) != nullptr) {
        if (std::strstr(line, "->") != nullptr) continue;
        for (char* word = std::strtok(line, " \n"); word != nullptr;
             word = std::strtok(nullptr, " \n")) {
            unsigned major = 0, minor = 0;
            unsigned long long inode = 0;
            if (std::sscanf(word, "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
            if (makedev(major, minor) == file.device && inode == file.index)
                holder = LockHolder::Someone;
            break;
        }
    }
    std::fclose(table);
    return holder;
}

class PosixPrimitives final : public FilePrimitives {
  public:
    explicit PosixPrimitives(const PosixFileCalls& calls) : calls_(calls) {}

    const PathRules& Rules() const override { return kPosixPaths; }

    std::unique_ptr<RegularFile> OpenRegular(const std::string& path, OpenStatus* status) override {
        return OpenRegularWith(calls_, path, status);
    }

    bool Exists(const std::string& path) override {
        struct stat st {};
        return lstat(path.c_str(), &st) == 0;
    }

    FileFacts Inspect(const std::string& path) override {
        FileFacts facts;
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) {
            facts.kind = errno == ENOENT ? FileFacts::Kind::Missing : FileFacts::Kind::Other;
            return facts;
        }
        facts.kind = S_ISREG(st.st_mode) ? FileFacts::Kind::Regular : FileFacts::Kind::Other;
        facts.mode = st.st_mode;
        facts.owner = st.st_uid;
        facts.group = st.st_gid;
        // Asked with the effective ids, as the write will be made. A file without any write
        // bit is one its user marked read-only, and stays so even for root, as on Windows.
        facts.mayWrite =
            faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0 && (st.st_mode & 0222) != 0;
        return facts;
    }

    std::optional<std::string> ReadLink(const std::string& path) override {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
        std::string target(4096, '\0');
        const ssize_t n = readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return std::string();
        target.resize(static_cast<std::size_t>(n));
        return target;
    }

    std::unique_ptr<NewFile> CreateExclusive(const std::string& path, bool ownerOnly,
                                             FileStatus* status) override {
        const int fd =
            calls_.open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        ownerOnly ? 0600 : 0666);
        if (fd < 0) {
            *status = StatusOf(errno);
            return nullptr;
        }
        return std::make_unique<PosixNewFile>(fd, calls_);
    }

    FileStatus Replace(const std::string& from, const std::string& to) override {
        return Result(calls_.rename(from.c_str(), to.c_str()));
    }
    FileStatus LinkNoReplace(const std::string& from, const std::string& to) override {
        return Result(calls_.link(from.c_str(), to.c_str()));
    }
    FileStatus RenameNoReplace(const std::string& from, const std::string& to) override {
        return Result(calls_.renameNoReplace(from.c_str(), to.c_str()));
    }
    FileStatus Remove(const std::string& path) override { return Result(unlink(path.c_str())); }

    FileStatus SyncFolder(const std::string& folder) override {
        Fd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!fd.ok()) return StatusOf(errno);
        return Result(calls_.fsync(fd.get()));
    }

    std::unique_ptr<LockFile> OpenLockFile(const std::string& lockPath, const FileFacts& model,
                                           FileStatus* status) override {
        constexpr int kFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
        Fd fd(calls_.open(lockPath.c_str(), kFlags, 0));
        if (!fd.ok() && errno == ENOENT) {
            fd = Fd(calls_.open(lockPath.c_str(), kFlags | O_CREAT | O_EXCL, 0666));
            // The guarded file's permissions, not the umask's: a group-writable list gets a lock
            // its group can take. Where they cannot be given, the umask's stand.
            if (fd.ok() && model.kind == FileFacts::Kind::Regular) {
                FileFacts lockModel = model;
                lockModel.mode = (model.mode & 0666) | 0444;
                KeepPermissions(calls_, fd.get(), lockModel, true);
            }
        }
        if (!fd.ok()) {
            *status = StatusOf(errno);
            return nullptr;
        }
        struct stat st {};
        if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            *status = {Kind::Failed, "the lock file is no regular file"};
            return nullptr;
        }
        return std::make_unique<PosixLockFile>(fd.release(), lockPath, calls_);
    }

    std::unique_ptr<RewritableFile> OpenForRewrite(const std::string& path,
                                                   FileStatus* status) override {
        // O_NONBLOCK: a FIFO put in the list's place would otherwise wait for a reader.
        Fd fd(calls_.open(path.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0));
        if (!fd.ok()) {
            *status = StatusOf(errno);
            return nullptr;
        }
        struct stat st {};
        if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            *status = {Kind::Failed, "no regular file"};
            return nullptr;
        }
        const int flags = fcntl(fd.get(), F_GETFL);
        if (flags >= 0) fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
        return std::make_unique<PosixRewritableFile>(fd.release(), calls_);
    }

    bool ReplacesOpenFiles() const override { return true; }

    std::optional<FileIdentity> IdentityOf(const std::string& path) override {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) return std::nullopt;
        return FileIdentity{static_cast<std::uint64_t>(st.st_dev),
                            static_cast<std::uint64_t>(st.st_ino)};
    }

    LockHolder WhoHolds(const FileIdentity& file) override { return HolderInLockTable(file); }

    // Linux has no hidden attribute: a leading dot would change the file's name, which the
    // program relies on, so the file simply stays visible.
    bool SetHidden(const std::string&) override { return true; }

  private:
    PosixFileCalls calls_;
};

}  // namespace

std::unique_ptr<RegularFile> OpenRegularFile(const std::string& path, OpenStatus* status) {
    return OpenRegularWith(kRealCalls, path, status);
}

const PosixFileCalls& RealPosixFileCalls() { return kRealCalls; }

std::unique_ptr<FileSystem> MakePosixFileSystem(const PosixFileCalls& calls) {
    return MakeFileSystemOver(std::make_unique<PosixPrimitives>(calls));
}

std::unique_ptr<FilePrimitives> MakeSystemPrimitives() {
    return std::make_unique<PosixPrimitives>(kRealCalls);
}

std::unique_ptr<FileSystem> MakeFileSystem() { return MakeFileSystemOver(MakeSystemPrimitives()); }

}  // namespace quellon::os
