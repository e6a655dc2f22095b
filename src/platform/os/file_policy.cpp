#include "platform/os/file_policy.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <random>
#include <span>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/os/log.h"

namespace quellon::os {
namespace {

using Kind = FileStatus::Kind;
using std::chrono::milliseconds;

constexpr int kMaxLinkDepth = 40;
constexpr auto kLockPoll = milliseconds(2);
// The first retry comes soon (a scanner is often done within a few milliseconds), later ones
// further apart, so that a longer hold costs few attempts.
constexpr auto kFirstBusyPause = milliseconds(10);
constexpr auto kLongestBusyPause = milliseconds(250);

bool IsAbsolute(std::string_view path, const PathRules& rules) {
    return (!path.empty() && rules.separators.find(path.front()) != std::string_view::npos) ||
           (rules.separator == '\\' && path.size() >= 2 && path[1] == ':');
}

std::string RandomSuffix() {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::random_device random;
    std::string suffix(16, '0');
    for (auto& c : suffix) c = kDigits[random() % 16];
    return suffix;
}

void LogFailure(const std::string& what, const std::string& path, const FileStatus& status) {
    QUELLON_LOG(Files, what << " " << path << ": " << status.why);
}

// Writes every byte, however many calls the system takes for it.
FileStatus WriteAll(NewFile& file, std::span<const char> bytes) {
    while (!bytes.empty()) {
        FileStatus status;
        const auto n = file.WriteSome(bytes.data(), bytes.size(), &status);
        if (!n) return status;
        if (*n == 0) return {Kind::Failed, "nothing was written"};
        bytes = bytes.subspan(*n);
    }
    return {};
}

// `size` bytes of blank lines, to follow text that ends with a line end or not: never an "=",
// never part of another line. At least four bytes.
std::string BlankLines(std::size_t size, bool afterLineEnd) {
    std::string blank(size, ' ');
    if (!afterLineEnd) blank.replace(0, 2, "\r\n");
    blank.replace(size - 2, 2, "\r\n");
    return blank;
}

bool EndsLine(std::string_view text) {
    return text.empty() || text.ends_with('\n') || text.ends_with('\r');
}

// An admin's shared list, open and locked on itself.
class PolicyInPlace final : public FileInPlace {
  public:
    PolicyInPlace(std::unique_ptr<LockFile> beside, std::unique_ptr<RewritableFile> file,
                  std::string path)
        : beside_(std::move(beside)), file_(std::move(file)), path_(std::move(path)) {}

    FileRead ReadAll(std::size_t maxBytes) override {
        FileRead out;
        out.status = FileRead::Status::Unreadable;
        char buffer[65536];
        for (;;) {
            FileStatus status;
            const auto n = file_->ReadAt(out.bytes.size(), buffer, sizeof buffer, &status);
            if (!n) {
                LogFailure("cannot read", path_, status);
                return out;
            }
            if (*n == 0) break;
            out.bytes.append(buffer, *n);
            if (out.bytes.size() > maxBytes) {
                QUELLON_LOG(Files, path_ << " is larger than " << maxBytes << " bytes: not read");
                return out;
            }
        }
        out.status = FileRead::Status::Ok;
        return out;
    }

    bool Rewrite(std::string_view before, std::string_view after) override {
        const FileStatus status = RewriteInPlace(*file_, before, after);
        if (!status.ok()) LogFailure("cannot write in place", path_, status);
        return status.ok();
    }

  private:
    std::unique_ptr<LockFile> beside_;  // the lock file's lock, where one stands; let go last
    std::unique_ptr<RewritableFile> file_;
    std::string path_;
};

// Waiting for another copy's lock: a poll at a time, until the patience is spent.
class LockPatience {
  public:
    explicit LockPatience(const Pause& pause) : pause_(pause) {}
    // Waits one poll, after which the lock may be tried again; false, without waiting, once the
    // patience is spent.
    bool WaitToRetry() {
        if (waited_ >= kLockPatience) return false;
        pause_(kLockPoll);
        waited_ += kLockPoll;
        return true;
    }

  private:
    const Pause& pause_;
    milliseconds waited_{0};
};

class PolicyFileSystem final : public FileSystem {
  public:
    PolicyFileSystem(std::unique_ptr<FilePrimitives> primitives, Pause pause)
        : os_(std::move(primitives)), pause_(std::move(pause)) {
        if (!pause_) pause_ = [](milliseconds ms) { std::this_thread::sleep_for(ms); };
    }

    bool Exists(const std::string& path) const override { return os_->Exists(path); }

    FileRead ReadAll(const std::string& path, std::size_t maxBytes) const override {
        return ReadWholeFile(*os_, path, maxBytes);
    }

    bool CreateAtomically(const std::string& path, std::span<const std::uint8_t> bytes) override {
        const std::string folder = FolderOf(path, os_->Rules());
        const std::span<const char> text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        const std::string temp = WriteTemporary(folder, kNewFileTempPrefix, text, nullptr);
        if (temp.empty()) return false;
        const bool ok = PublishWithoutReplacing(temp, path, text);
        os_->Remove(temp);
        if (ok) os_->SyncFolder(folder);
        return ok;
    }

    bool ReplaceAtomically(const std::string& path, std::string_view bytes) override {
        // Through a link (a list kept in a synced folder) the target is replaced, the link kept.
        const std::string target = ResolveLink(path);
        if (target.empty()) {
            QUELLON_LOG(Files, "cannot follow the link " << path);
            return false;
        }
        const FileFacts facts = os_->Inspect(target);
        const bool exists = facts.kind != FileFacts::Kind::Missing;
        if (exists && (facts.kind != FileFacts::Kind::Regular || !facts.mayWrite)) {
            QUELLON_LOG(Files, target << " may not be written or is no regular file: kept");
            return false;
        }
        const std::string folder = FolderOf(target, os_->Rules());
        const std::string temp =
            WriteTemporary(folder, kWriteTempPrefix, bytes, exists ? &facts : nullptr);
        if (temp.empty()) return false;
        const FileStatus replaced = RetryWhileBusy([&] { return os_->Replace(temp, target); });
        if (!replaced.ok()) {
            LogFailure("cannot replace", target, replaced);
            os_->Remove(temp);
            return false;
        }
        os_->SyncFolder(folder);
        return true;
    }

    // The lock protocol, the same on every system: the lock file beside the file written is
    // opened, locked, and checked to be still the one its name names (another copy may have
    // moved it away meanwhile). A lock file that this user may not open, left by another user
    // whose umask shut everyone else out, is moved aside only when nobody holds it; a copy may
    // still have locked it just before it moved. So every copy, once it holds the lock file
    // under the name, waits while any lock file moved aside is still held: whether the copy
    // that moved it waited for that or gave up, no second copy ever writes beside the first.
    std::unique_ptr<FileLock> LockForUpdate(const std::string& path) override {
        // The lock stands beside the file that is written, so that every folder whose list
        // links to it takes the same one.
        const std::string target = ResolveLink(path);
        if (target.empty()) {
            QUELLON_LOG(Files, "cannot follow the link " << path);
            return nullptr;
        }
        const std::string lockPath = target + ".lock";
        const std::string folder = FolderOf(target, os_->Rules());
        const FileFacts model = os_->Inspect(target);
        bool movedAway = false;
        // Another copy holds it for the few milliseconds of a write; one that holds it longer
        // is stuck, and this attempt is given up (the caller tries again later).
        LockPatience wait(pause_);
        FileStatus status;
        for (;;) {
            auto lock = os_->OpenLockFile(lockPath, model, &status);
            if (lock == nullptr && status.kind == Kind::Denied && !movedAway) {
                movedAway = MoveAwayUnheldLock(lockPath, folder, &status);
                if (movedAway) continue;
            }
            if (lock != nullptr) status = lock->Lock();
            if (lock != nullptr && status.ok()) {
                if (!lock->IsNamedBy(lockPath)) {
                    // Moved away by another copy: the one now under the name is the lock.
                    lock->Unlock();
                    status = {Kind::Busy, "the lock file was moved away"};
                    if (!wait.WaitToRetry()) break;
                    continue;
                }
                if (!MovedLocksLetGo(folder, wait)) {
                    status = {Kind::Busy, "a lock file moved aside is still held"};
                    break;
                }
                auto onList = LockListItself(target, wait, &status);
                if (!onList) {
                    lock->Unlock();
                    break;
                }
                RemoveStaleTemporaries(*os_, folder);
                return std::make_unique<UpdateLock>(std::move(lock), std::move(*onList));
            }
            if (status.kind != Kind::Busy || !wait.WaitToRetry()) break;
        }
        LogFailure("cannot lock", lockPath, status);
        return nullptr;
    }

    // The lock is taken on the list itself, since no lock file can be made beside it, and
    // counts only while the path still names the file locked (another copy may have put a new
    // file in its place meanwhile).
    std::unique_ptr<FileInPlace> OpenInPlace(const std::string& path) override {
        LockPatience wait(pause_);
        FileStatus status;
        // A copy that replaces the list (one that may write its folder: an admin's) takes the
        // lock file beside it, which it made. Where one stands, it is taken here first, as that
        // copy takes it: where a file held open cannot be replaced (Windows), this alone keeps
        // such a replace from falling between this copy's read and its write. One this user
        // cannot open leaves the list's own lock, which on POSIX that copy takes as well.
        const std::string lockPath = ResolveLink(path) + ".lock";
        std::unique_ptr<LockFile> beside;
        while (os_->Exists(lockPath)) {
            auto lock = os_->OpenLockFile(lockPath, FileFacts{}, &status);
            if (lock == nullptr) break;
            status = lock->Lock();
            if (status.ok() && lock->IsNamedBy(lockPath)) {
                beside = std::move(lock);
                break;
            }
            if (status.ok()) status = {Kind::Busy, "the lock file was moved away"};
            lock.reset();
            if (status.kind != Kind::Busy || !wait.WaitToRetry()) {
                LogFailure("cannot lock", lockPath, status);
                return nullptr;
            }
        }
        for (;;) {
            auto file = os_->OpenForRewrite(path, &status);
            if (file == nullptr) break;
            status = file->Lock();
            if (status.ok() && file->IsNamedBy(path))
                return std::make_unique<PolicyInPlace>(std::move(beside), std::move(file), path);
            if (status.ok()) status = {Kind::Busy, "replaced meanwhile"};
            file.reset();
            if (status.kind != Kind::Busy || !wait.WaitToRetry()) break;
        }
        LogFailure("cannot open and lock", path, status);
        return nullptr;
    }

    bool SetHidden(const std::string& path) override { return os_->SetHidden(path); }

  private:
    // Both locks of an update: the lock file's, and the list's own where there is one.
    class UpdateLock final : public FileLock {
      public:
        UpdateLock(std::unique_ptr<LockFile> lockFile, std::unique_ptr<RewritableFile> list)
            : lockFile_(std::move(lockFile)), list_(std::move(list)) {}

      private:
        std::unique_ptr<LockFile> lockFile_;
        std::unique_ptr<RewritableFile> list_;  // let go first
    };

    // A copy that writes an admin's shared list in place can make no lock file beside it, and
    // locks the list itself (OpenInPlace). That lock is taken here too, so that a replace never
    // falls between such a copy's read and its write, which would lose its change. A list this
    // user may not write needs none: it is not replaced either. Where a file held open cannot
    // be replaced (Windows), the in-place copy's open handle already holds a replace off while
    // it writes, and this lock would hold off this copy's own replace: none is taken. Null
    // then; nullopt when another copy holds the list longer than the patience.
    std::optional<std::unique_ptr<RewritableFile>> LockListItself(const std::string& target,
                                                                  LockPatience& wait,
                                                                  FileStatus* status) {
        if (!os_->ReplacesOpenFiles()) return std::unique_ptr<RewritableFile>();
        FileStatus opened;
        auto list = os_->OpenForRewrite(target, &opened);
        if (list == nullptr) return std::unique_ptr<RewritableFile>();
        for (;;) {
            *status = list->Lock();
            if (status->ok()) return list;
            if (status->kind != Kind::Busy || !wait.WaitToRetry()) return std::nullopt;
        }
    }

    // Moves a lock file that this user cannot open out of the way, so that a new one can be
    // made, when the system can tell that nobody holds it. A copy may have locked it just
    // before it moved: every copy waits for that one (MovedLocksLetGo).
    bool MoveAwayUnheldLock(const std::string& lockPath, const std::string& folder,
                            FileStatus* status) {
        const auto before = os_->IdentityOf(lockPath);
        if (!before) return false;
        const LockHolder holder = os_->WhoHolds(*before);
        if (holder != LockHolder::Nobody) {
            *status = holder == LockHolder::Someone
                          ? FileStatus{Kind::Busy, "held by another user's copy"}
                          : FileStatus{Kind::Denied, "not this user's, and its holder unknown"};
            return false;
        }
        // The random name is this copy's alone: a plain rename cannot replace anything.
        const std::string aside =
            folder + os_->Rules().separator + kMovedLockPrefix + RandomSuffix();
        const FileStatus renamed = os_->Replace(lockPath, aside);
        if (!renamed.ok()) {
            *status = renamed;
            return false;
        }
        QUELLON_LOG(Files, "moved a lock file this user cannot open out of the way: " << lockPath);
        return true;
    }

    // Waits, within the patience, until no lock file moved aside in the folder is held; false
    // when one still is.
    bool MovedLocksLetGo(const std::string& folder, LockPatience& wait) {
        while (MovedLockStillHeld(*os_, folder))
            if (!wait.WaitToRetry()) return false;
        return true;
    }

    // The file a chain of links ends at (the path itself when it is no link, or names nothing
    // yet); empty when a link cannot be read or the chain loops.
    std::string ResolveLink(std::string path) const {
        for (int depth = 0; depth < kMaxLinkDepth; ++depth) {
            const std::optional<std::string> target = os_->ReadLink(path);
            if (!target) return path;
            if (target->empty()) return {};
            path = IsAbsolute(*target, os_->Rules())
                       ? *target
                       : FolderOf(path, os_->Rules()) + os_->Rules().separator + *target;
        }
        return {};
    }

    // Runs `step` again while another program holds the file, waiting longer each time, until
    // it goes through or the patience is spent.
    template <typename Step>
    FileStatus RetryWhileBusy(Step step) {
        auto pause = kFirstBusyPause;
        auto waited = milliseconds(0);
        for (;;) {
            FileStatus status = step();
            if (status.kind != Kind::Busy || waited >= kBusyPatience) return status;
            QUELLON_LOG(Files, "busy (" << status.why << "), trying again");
            pause_(pause);
            waited += pause;
            pause = std::min(pause * 2, kLongestBusyPause);
        }
    }

    // A new file in `folder` under a fresh name, holding the bytes, on disk, with the
    // permissions of `model` (or those of a new file); its path, or empty (and nothing left
    // behind) when a step that matters fails.
    std::string WriteTemporary(const std::string& folder, const char* prefix,
                               std::span<const char> bytes, const FileFacts* model) {
        for (int attempt = 0; attempt < 16; ++attempt) {
            const std::string temp = folder + os_->Rules().separator + prefix + RandomSuffix();
            FileStatus status;
            auto file = os_->CreateExclusive(temp, model != nullptr, &status);
            if (file == nullptr) {
                if (status.kind == Kind::Exists) continue;
                LogFailure("cannot create a file in", folder, status);
                return {};
            }
            if (WriteWhole(*file, temp, bytes, model, folder)) return temp;
            os_->Remove(temp);
            return {};
        }
        return {};
    }

    // Writes, gives the permissions, flushes and closes; the new contents reach the disk before
    // any name points at them, so a crash leaves the old file or the new one, whole.
    bool WriteWhole(NewFile& file, const std::string& path, std::span<const char> bytes,
                    const FileFacts* model, const std::string& folder) {
        FileStatus status = WriteAll(file, bytes);
        if (status.ok()) {
            // Permissions are kept where the file system keeps any; a USB stick's FAT keeps
            // none and refuses to be asked, which costs the write nothing.
            const FileStatus kept = model != nullptr
                                        ? file.KeepPermissionsOf(*model, true)
                                        : file.KeepPermissionsOf(os_->Inspect(folder), false);
            if (!kept.ok()) LogFailure("permissions not kept on", path, kept);
            status = file.Flush();
        }
        const FileStatus closed = file.Close();
        if (status.ok()) status = closed;
        if (!status.ok()) LogFailure("cannot write", path, status);
        return status.ok();
    }

    // Gives the whole temporary the name `path` only while nothing has it, by whichever means
    // this file system has: a second name for it, a rename that refuses to replace, or, where
    // neither exists (some FUSE file systems), a copy into a file created exclusively.
    bool PublishWithoutReplacing(const std::string& temp, const std::string& path,
                                 std::span<const char> bytes) {
        FileStatus status = os_->LinkNoReplace(temp, path);
        if (status.kind == Kind::Unsupported) status = os_->RenameNoReplace(temp, path);
        if (status.kind == Kind::Unsupported) return CopyWithoutReplacing(path, bytes);
        if (!status.ok()) LogFailure("cannot create", path, status);
        return status.ok();
    }

    bool CopyWithoutReplacing(const std::string& path, std::span<const char> bytes) {
        FileStatus status;
        auto file = os_->CreateExclusive(path, false, &status);
        if (file == nullptr) {
            LogFailure("cannot create", path, status);
            return false;
        }
        // The name stands before the bytes do: a file cut short is taken away again, and one
        // that does not read back whole is never left to be taken for the real one.
        bool ok = WriteWhole(*file, path, bytes, nullptr, FolderOf(path, os_->Rules()));
        file.reset();
        if (ok) {
            const FileRead back = ReadWholeFile(*os_, path, bytes.size());
            ok = back.ok() &&
                 std::equal(back.bytes.begin(), back.bytes.end(), bytes.begin(), bytes.end());
            if (!ok) QUELLON_LOG(Files, path << " did not read back as written");
        }
        if (!ok) os_->Remove(path);
        return ok;
    }

    std::unique_ptr<FilePrimitives> os_;
    Pause pause_;
};

}  // namespace

std::unique_ptr<FileSystem> MakeFileSystemOver(std::unique_ptr<FilePrimitives> primitives,
                                               Pause pause) {
    return std::make_unique<PolicyFileSystem>(std::move(primitives), std::move(pause));
}

FileRead ReadWholeFile(FilePrimitives& primitives, const std::string& path, std::size_t maxBytes) {
    FileRead out;
    OpenStatus status;
    const auto file = primitives.OpenRegular(path, &status);
    if (file == nullptr) {
        out.status = status == OpenStatus::Missing ? FileRead::Status::Missing
                                                   : FileRead::Status::Unreadable;
        if (status != OpenStatus::Missing) QUELLON_LOG(Files, "cannot read " << path);
        return out;
    }
    out.status = FileRead::Status::Unreadable;
    if (static_cast<std::uint64_t>(file->Size()) > maxBytes) {
        QUELLON_LOG(Files, path << " is larger than " << maxBytes << " bytes: not read");
        return out;
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(file->Size()));
    char buffer[65536];
    while (bytes.size() <= maxBytes) {
        const std::size_t n = file->Read(buffer, sizeof buffer);
        if (n == 0) break;
        bytes.append(buffer, n);
    }
    if (bytes.size() > maxBytes) return out;
    out.bytes = std::move(bytes);
    // An error midway is not the end of the file: what came before it is all the caller gets,
    // and it must not take that for the whole.
    if (file->ReadFailed()) {
        QUELLON_LOG(Files, "reading " << path << " failed after " << out.bytes.size()
                                      << " bytes: not taken for the whole file");
        return out;
    }
    out.status = FileRead::Status::Ok;
    return out;
}

FileStatus RewriteInPlace(RewritableFile& file, std::string_view before, std::string_view after) {
    // The steps, each flushed before the next: whatever a kill leaves is one of the states
    // named in their comments.
    const auto steps = [&](std::initializer_list<std::function<FileStatus()>> list) {
        for (const auto& step : list) {
            FileStatus status = step();
            if (status.ok()) status = file.Flush();
            if (!status.ok()) return status;
        }
        return FileStatus{};
    };
    const auto write = [&](std::uint64_t at, std::string bytes) {
        return [&file, at, bytes = std::move(bytes)] { return file.WriteAt(at, bytes); };
    };
    const auto cut = [&](std::uint64_t size) {
        return [&file, size] { return file.Truncate(size); };
    };
    // An Add at the end of the file: before, then after.
    if (after.starts_with(before))
        return steps({write(before.size(), std::string(after.substr(before.size())))});
    // A Delete of the last lines: before, then after.
    if (before.starts_with(after)) return steps({cut(after.size())});
    // Anything else goes by a copy of the new list behind the old one, far enough back that
    // writing the new one at the start never reaches it.
    const std::size_t copyAt = std::max(before.size(), after.size()) + 4;
    return steps({
        // before, blank lines, after: every entry of both
        write(before.size(),
              BlankLines(copyAt - before.size(), EndsLine(before)) + std::string(after)),
        // after, blank lines, after: the new entries, twice
        write(0, std::string(after) + BlankLines(copyAt - after.size(), EndsLine(after))),
        // after
        cut(after.size()),
    });
}

namespace {

// Calls `visit` with the name and the full path of each regular file (no link) of the program's
// own temporary patterns in the folder.
template <typename Visit>
void ForEachTemporary(const std::string& folder, Visit visit) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::directory_iterator it(fs::path(std::u8string(folder.begin(), folder.end())), error),
         end;
         !error && it != end; it.increment(error)) {
        const auto name = it->path().filename().u8string();
        const std::string_view text(reinterpret_cast<const char*>(name.data()), name.size());
        if (!text.starts_with(kWriteTempPrefix) && !text.starts_with(kNewFileTempPrefix)) continue;
        std::error_code ignored;
        if (!it->is_regular_file(ignored) || it->is_symlink(ignored)) continue;
        const auto u8 = it->path().u8string();
        visit(text, std::string(u8.begin(), u8.end()), *it);
    }
}

// A lock file moved aside is kept only while a copy that took it before it moved holds it:
// whether one still does. One that nobody holds is removed.
bool MovedLockHeld(FilePrimitives& primitives, std::string_view name, const std::string& full) {
    const auto identity = primitives.IdentityOf(full);
    if (!identity) return false;
    const LockHolder holder = primitives.WhoHolds(*identity);
    if (holder == LockHolder::Nobody && primitives.Remove(full).ok())
        QUELLON_LOG(Files, "removed a lock file moved aside " << name);
    return holder == LockHolder::Someone;
}

}  // namespace

void RemoveStaleTemporaries(FilePrimitives& primitives, const std::string& folder) {
    const auto now = std::filesystem::file_time_type::clock::now();
    ForEachTemporary(folder, [&](std::string_view name, const std::string& full,
                                 const std::filesystem::directory_entry& entry) {
        if (name.starts_with(kMovedLockPrefix) && MovedLockHeld(primitives, name, full)) return;
        // Another copy may be writing it right now, from this folder or one whose list links
        // here; only its age tells a dead writer's.
        std::error_code ignored;
        const auto written = entry.last_write_time(ignored);
        if (ignored || now - written <= kStaleTemporaryAge) return;
        if (primitives.Remove(full).ok())
            QUELLON_LOG(Files, "removed a stale temporary file " << name);
    });
}

bool MovedLockStillHeld(FilePrimitives& primitives, const std::string& folder) {
    bool held = false;
    ForEachTemporary(folder, [&](std::string_view name, const std::string& full,
                                 const std::filesystem::directory_entry&) {
        if (name.starts_with(kMovedLockPrefix) && MovedLockHeld(primitives, name, full))
            held = true;
    });
    return held;
}

}  // namespace quellon::os
