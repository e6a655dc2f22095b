// The few things each operating system must do with files. How the music list and the kit are
// written (temporaries, flushing, publishing, locking, retrying) is decided once, above these,
// in file_policy.cpp; an implementation here only does what it is asked and says how it went.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/app/paths.h"
#include "core/app/ports.h"
#include "platform/os/regular_file.h"

namespace quellon::os {

// How a primitive went, in the terms the policy decides by, with the system's word for the log.
struct FileStatus {
    enum class Kind {
        Ok,
        Missing,      // nothing at the path, or its folder is missing
        Exists,       // something already has the name
        Busy,         // another process holds the file for a moment: worth trying again
        Unsupported,  // this file system cannot do it: another way may work
        Denied,       // no permission
        Failed,       // anything else (I/O error, full disk)
    };
    Kind kind = Kind::Ok;
    std::string why;

    bool ok() const { return kind == Kind::Ok; }
};

// What stands at a path, links followed.
struct FileFacts {
    enum class Kind { Missing, Regular, Other };
    Kind kind = Kind::Missing;
    // This process may change the file's contents: asked of the system with the effective ids
    // (or tried), and never read from mode bits alone.
    bool mayWrite = false;
    // The system's own permission and ownership values, handed back to KeepPermissionsOf.
    std::uint32_t mode = 0;
    std::uint32_t owner = 0;
    std::uint32_t group = 0;
};

// Which file a name stands for, so that a file can be told again after it was renamed.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    bool operator==(const FileIdentity&) const = default;
};

// Whether a lock is held on a file.
enum class LockHolder {
    Nobody,
    Someone,
    Unknown,  // this system cannot tell, or cannot tell for that file (another host's lock)
};

// An open lock file; closing it lets go of the lock.
class LockFile : public FileLock {
  public:
    // An exclusive lock, taken without waiting: Busy while another holds it.
    virtual FileStatus Lock() = 0;
    virtual void Unlock() = 0;
    // Whether `path` still names the file that is open here (and not one put in its place).
    virtual bool IsNamedBy(const std::string& path) = 0;
};

// An existing file open to be read and changed where it stands. Its lock (LockFile) is taken on
// the file itself: flock on POSIX, a byte range far past its end on Windows, so that readers
// are never shut out. Closing it lets go of the lock.
class RewritableFile : public LockFile {
  public:
    // Bytes read at `offset` (0 at the end), or nullopt with the reason.
    virtual std::optional<std::size_t> ReadAt(std::uint64_t offset, void* data, std::size_t size,
                                              FileStatus* status) = 0;
    // Writes every byte at `offset`, extending the file as needed.
    virtual FileStatus WriteAt(std::uint64_t offset, std::string_view bytes) = 0;
    // Cuts the file to `size` bytes.
    virtual FileStatus Truncate(std::uint64_t size) = 0;
    // Onto the disk.
    virtual FileStatus Flush() = 0;
};

// A file this process has just created and alone writes.
class NewFile {
  public:
    virtual ~NewFile() = default;
    // Bytes written (some, maybe not all), or nullopt with the reason.
    virtual std::optional<std::size_t> WriteSome(const void* data, std::size_t size,
                                                 FileStatus* status) = 0;
    // Onto the disk.
    virtual FileStatus Flush() = 0;
    // The permissions and owner of `model` where this process may give them (setuid and setgid
    // never carried over); `withMode` false keeps the permissions the file was created with.
    virtual FileStatus KeepPermissionsOf(const FileFacts& model, bool withMode) = 0;
    // False when the close reports an error (a write that never reached the disk).
    virtual FileStatus Close() = 0;
};

class FilePrimitives {
  public:
    virtual ~FilePrimitives() = default;

    virtual const PathRules& Rules() const = 0;

    // Opens a regular file for reading, refusing anything else without waiting.
    virtual std::unique_ptr<RegularFile> OpenRegular(const std::string& path,
                                                     OpenStatus* status) = 0;
    // Anything at the path, a link that points nowhere too.
    virtual bool Exists(const std::string& path) = 0;
    virtual FileFacts Inspect(const std::string& path) = 0;
    // The path a link names (relative names as written), nullopt when the path is no link, and
    // an empty text when it is a link that cannot be read.
    virtual std::optional<std::string> ReadLink(const std::string& path) = 0;

    // Creates the path exclusively, never through a link. `ownerOnly`: readable by its owner
    // alone until KeepPermissionsOf widens it; otherwise what a new file gets (the umask).
    virtual std::unique_ptr<NewFile> CreateExclusive(const std::string& path, bool ownerOnly,
                                                     FileStatus* status) = 0;
    // Puts `from` in the place of `to` at once, replacing what `to` was.
    virtual FileStatus Replace(const std::string& from, const std::string& to) = 0;
    // Gives `from` the name `to` only while nothing has that name; `from` may stay as well.
    virtual FileStatus LinkNoReplace(const std::string& from, const std::string& to) = 0;
    virtual FileStatus RenameNoReplace(const std::string& from, const std::string& to) = 0;
    virtual FileStatus Remove(const std::string& path) = 0;
    // Makes the names in a folder durable; where a system cannot, nothing is lost but that.
    virtual FileStatus SyncFolder(const std::string& folder) = 0;

    // The lock file at `lockPath`, opened for reading (all a lock needs, so that one another
    // user made serves too); made when missing, readable by everyone and writable by whoever may
    // write `model` (the file it guards). Denied when it is there but this user may not open it.
    virtual std::unique_ptr<LockFile> OpenLockFile(const std::string& lockPath,
                                                   const FileFacts& model, FileStatus* status) = 0;
    // The regular file at the path (links followed), opened for reading and writing without
    // waiting on anything that is not a regular file; nothing is made when it is missing.
    virtual std::unique_ptr<RewritableFile> OpenForRewrite(const std::string& path,
                                                           FileStatus* status) = 0;
    // Whether Replace can put a new file in the place of one this process holds open (POSIX);
    // Windows refuses while any handle is open on the old one.
    virtual bool ReplacesOpenFiles() const = 0;
    // The identity of what stands at the path, links not followed; nullopt when nothing does.
    virtual std::optional<FileIdentity> IdentityOf(const std::string& path) = 0;
    // Whether any process holds a lock on the file of that identity, asked without opening it.
    virtual LockHolder WhoHolds(const FileIdentity& file) = 0;

    virtual bool SetHidden(const std::string& path) = 0;
};

// This system's primitives.
std::unique_ptr<FilePrimitives> MakeSystemPrimitives();

}  // namespace quellon::os
