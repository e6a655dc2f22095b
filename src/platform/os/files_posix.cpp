#include "platform/os/files_posix.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "platform/os/log.h"
#include "platform/os/os.h"
#include "platform/os/regular_file.h"

namespace quellon::os {
namespace {

constexpr auto kLockPatience = std::chrono::seconds(1);
constexpr int kMaxLinkDepth = 40;

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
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

const PosixFileCalls kRealCalls{&OpenCall, &write, &fsync, &rename, &link};

std::string DirectoryOf(const std::string& path) {
    const auto cut = path.rfind('/');
    if (cut == std::string::npos) return ".";
    return cut == 0 ? "/" : path.substr(0, cut);
}

class PosixRegularFile final : public RegularFile {
  public:
    PosixRegularFile(int fd, std::int64_t size) : fd_(fd), size_(size) {}
    std::int64_t Size() const override { return size_; }
    std::int64_t Seek(std::int64_t offset, From from) override {
        const int whence = from == From::Start     ? SEEK_SET
                           : from == From::Current ? SEEK_CUR
                                                   : SEEK_END;
        return lseek(fd_.get(), static_cast<off_t>(offset), whence);
    }
    std::size_t Read(void* buffer, std::size_t size) override {
        for (;;) {
            const ssize_t n = read(fd_.get(), buffer, size);
            if (n < 0 && errno == EINTR) continue;
            return n < 0 ? 0 : static_cast<std::size_t>(n);
        }
    }

  private:
    Fd fd_;
    std::int64_t size_;
};

// The file a chain of links ends at (the path itself when it is no link); a relative target
// counts from the folder of the link that names it.
std::string LinkTarget(std::string path) {
    for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string target(4096, '\0');
        const ssize_t n = readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return {};
        target.resize(static_cast<std::size_t>(n));
        path = target.front() == '/' ? target : DirectoryOf(path) + "/" + target;
    }
    return {};  // a loop of links
}

void SyncFolder(const std::string& dir) {
    Fd fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.ok()) fsync(fd.get());
}

class PosixLock final : public FileLock {
  public:
    explicit PosixLock(int fd) : fd_(fd) {}  // closing the descriptor releases the lock

  private:
    Fd fd_;
};

class PosixFileSystem final : public FileSystem {
  public:
    explicit PosixFileSystem(const PosixFileCalls& calls) : calls_(calls) {}

    bool Exists(const std::string& path) const override {
        struct stat st {};
        return lstat(path.c_str(), &st) == 0;
    }

    FileRead ReadAll(const std::string& path, std::size_t maxBytes) const override {
        return ReadRegularFile(path, maxBytes);
    }

    bool CreateAtomically(const std::string& path, std::span<const std::uint8_t> bytes) override {
        const std::string dir = DirectoryOf(path);
        const std::string temp =
            WriteTemporary(dir, kNewFileTempPrefix, bytes.data(), bytes.size(), 0644);
        if (temp.empty()) return false;
        // link() names the whole file, and fails when anything, a link too, has the name.
        const bool ok = calls_.link(temp.c_str(), path.c_str()) == 0;
        if (!ok) QUELLON_LOG(Files, "cannot create " << path << ": " << std::strerror(errno));
        unlink(temp.c_str());
        if (ok) SyncFolder(dir);
        return ok;
    }

    bool ReplaceAtomically(const std::string& path, std::string_view bytes) override {
        // Through a link (a list kept in a synced folder) the target is replaced, the link kept.
        const std::string target = LinkTarget(path);
        if (target.empty()) return false;
        mode_t mode = 0644;
        struct stat st {};
        if (stat(target.c_str(), &st) == 0) {
            // A file the user made read-only stays as it is, even for root.
            if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || !S_ISREG(st.st_mode)) {
                QUELLON_LOG(Files, target << " is read-only or not a regular file: not replaced");
                return false;
            }
            mode = st.st_mode & 07777;
        }
        const std::string dir = DirectoryOf(target);
        const std::string temp =
            WriteTemporary(dir, kWriteTempPrefix, bytes.data(), bytes.size(), mode);
        if (temp.empty()) return false;
        if (calls_.rename(temp.c_str(), target.c_str()) != 0) {
            QUELLON_LOG(Files, "cannot rename over " << target << ": " << std::strerror(errno));
            unlink(temp.c_str());
            return false;
        }
        SyncFolder(dir);
        return true;
    }

    std::unique_ptr<FileLock> LockForUpdate(const std::string& path) override {
        const std::string lockPath = path + ".lock";
        Fd fd(calls_.open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                          0644));
        struct stat st {};
        if (!fd.ok() || fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
            QUELLON_LOG(Files,
                        "cannot open the lock file " << lockPath << ": " << std::strerror(errno));
            return nullptr;
        }
        // Another copy holds it for the few milliseconds of a write; one that holds it longer
        // is stuck, and this change is given up rather than the window frozen.
        const auto deadline = std::chrono::steady_clock::now() + kLockPatience;
        while (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) ||
                std::chrono::steady_clock::now() > deadline) {
                QUELLON_LOG(Files, "cannot lock " << lockPath << ": " << std::strerror(errno));
                return nullptr;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const std::string target = LinkTarget(path);
        RemoveStaleTemporaries(DirectoryOf(target.empty() ? path : target));
        return std::make_unique<PosixLock>(fd.release());
    }

    // Linux has no hidden attribute: a leading dot would change the file's name, which the
    // program relies on, so the file simply stays visible.
    bool SetHidden(const std::string&) override { return true; }

  private:
    // A new file in `dir`, created exclusively under a fresh name, holding the bytes, on disk;
    // its path, or empty (and nothing left behind) when any step fails.
    std::string WriteTemporary(const std::string& dir, const char* prefix, const void* data,
                               std::size_t size, mode_t mode) const {
        std::random_device random;
        for (int attempt = 0; attempt < 16; ++attempt) {
            char suffix[17];
            std::snprintf(suffix, sizeof suffix, "%08x%08x", random(), random());
            const std::string temp = dir + "/" + prefix + suffix;
            Fd fd(calls_.open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              0600));
            if (!fd.ok()) {
                if (errno == EEXIST) continue;
                QUELLON_LOG(Files,
                            "cannot create a file in " << dir << ": " << std::strerror(errno));
                return {};
            }
            // The new contents reach the disk before any name points at them, so a crash
            // leaves the old file or the new one, whole.
            bool ok = WriteAll(fd.get(), data, size) && fchmod(fd.get(), mode) == 0 &&
                      calls_.fsync(fd.get()) == 0;
            ok = fd.reset() && ok;
            if (!ok) {
                QUELLON_LOG(Files, "cannot write " << temp << ": " << std::strerror(errno));
                unlink(temp.c_str());
                return {};
            }
            return temp;
        }
        return {};
    }

    bool WriteAll(int fd, const void* data, std::size_t size) const {
        const auto* p = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t n = calls_.write(fd, p, size);
            if (n < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (n == 0) return false;
            p += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    const PosixFileCalls& calls_;
};

}  // namespace

std::unique_ptr<RegularFile> OpenRegularFile(const std::string& path, OpenStatus* status) {
    OpenStatus ignored;
    OpenStatus& result = status != nullptr ? *status : ignored;
    // O_NONBLOCK: opening a FIFO would otherwise wait for a writer for ever.
    Fd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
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
    return std::make_unique<PosixRegularFile>(fd.release(), static_cast<std::int64_t>(st.st_size));
}

const PosixFileCalls& RealPosixFileCalls() { return kRealCalls; }

std::unique_ptr<FileSystem> MakePosixFileSystem(const PosixFileCalls& calls) {
    return std::make_unique<PosixFileSystem>(calls);
}

std::unique_ptr<FileSystem> MakeFileSystem() { return MakePosixFileSystem(kRealCalls); }

}  // namespace quellon::os
