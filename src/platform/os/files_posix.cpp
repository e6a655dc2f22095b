#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/os/os.h"

namespace quellon::os {
namespace {

bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

std::string DirectoryOf(const std::string& path) {
    const auto cut = path.rfind('/');
    if (cut == std::string::npos) return ".";
    return cut == 0 ? "/" : path.substr(0, cut);
}

class PosixFileSystem final : public FileSystem {
public:
    bool Exists(const std::string& path) const override {
        struct stat st {};
        return stat(path.c_str(), &st) == 0;
    }

    std::optional<std::string> ReadAll(const std::string& path) const override {
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return std::nullopt;
        std::optional<std::string> out;
        struct stat st {};
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            std::string bytes;
            bytes.reserve(static_cast<std::size_t>(st.st_size));
            char buffer[65536];
            for (;;) {
                const ssize_t n = read(fd, buffer, sizeof buffer);
                if (n < 0 && errno == EINTR) continue;
                if (n < 0) break;
                if (n == 0) {
                    out = std::move(bytes);
                    break;
                }
                bytes.append(buffer, static_cast<std::size_t>(n));
            }
        }
        close(fd);
        return out;
    }

    bool WriteNew(const std::string& path, std::span<const std::uint8_t> bytes) override {
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const bool ok = WriteAll(fd, bytes.data(), bytes.size());
        return close(fd) == 0 && ok;
    }

    bool ReplaceAtomically(const std::string& path, std::string_view bytes) override {
        mode_t mode = 0644;
        struct stat st {};
        if (stat(path.c_str(), &st) == 0) {
            // A file the user made read-only stays as it is, even for root.
            if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || !S_ISREG(st.st_mode))
                return false;
            mode = st.st_mode & 07777;
        }
        const std::string dir = DirectoryOf(path);
        std::string temp = dir + "/.quellon-write-XXXXXX";
        const int fd = mkstemp(temp.data());
        if (fd < 0) return false;
        // The new contents reach the disk before the name points at them, so a crash leaves
        // the old file or the new one, whole.
        bool ok = WriteAll(fd, bytes.data(), bytes.size()) && fchmod(fd, mode) == 0 &&
                  fsync(fd) == 0;
        ok = (close(fd) == 0) && ok;
        if (ok) ok = rename(temp.c_str(), path.c_str()) == 0;
        if (!ok) {
            unlink(temp.c_str());
            return false;
        }
        const int dirFd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            fsync(dirFd);
            close(dirFd);
        }
        return true;
    }

    // Linux has no hidden attribute: a leading dot would change the file's name, which the
    // program relies on, so the file simply stays visible.
    bool SetHidden(const std::string&) override { return true; }
};

}  // namespace

std::unique_ptr<FileSystem> MakeFileSystem() { return std::make_unique<PosixFileSystem>(); }

}  // namespace quellon::os
