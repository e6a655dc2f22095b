#include "core/musiclist/list_worker.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "core/musiclist/list_file.h"
#include "core/musiclist/musiclist.h"

namespace quellon {
namespace {

using Clock = std::chrono::steady_clock;

// The lines that came whole before a read failed midway: a line cut short would pair a name
// with half a path.
std::string WholeLines(const FileRead& read) {
    if (read.ok()) return read.bytes;
    const auto end = read.bytes.find_last_of("\r\n");
    return end == std::string::npos ? std::string() : read.bytes.substr(0, end + 1);
}

}  // namespace

struct ListWorker::ThreadState {
    // Set at the start, then read by the worker's thread alone.
    std::shared_ptr<const ProgramFolders> folders;
    std::shared_ptr<FileSystem> files;
    std::shared_ptr<const CodePage> codePage;
    NameCase nameCase;
    Timing timing;

    // All below is guarded by `mutex`.
    mutable std::mutex mutex;
    std::condition_variable wake;
    Note note;        // emptied by Close
    Deliver deliver;  // emptied by Close
    bool loadWanted = false;
    struct Pending {
        std::uint64_t number;
        ListChange change;
    };
    std::vector<Pending> pending;
    bool working = false;
    Clock::time_point retryAt{};
    std::chrono::milliseconds backoff{0};
    bool waiting = false;  // the last attempt failed: said once, until one succeeds
    bool closing = false;
    bool lastTried = false;  // the attempt made once closing
    bool stopped = false;

    enum class Outcome { Written, Later, Never };

    // Where the list is now: asked of the folders at every load and write.
    Locations Where() const { return FindLocations(folders->Facts(), folders->Rules()); }

    // No list to read is an empty list; nothing is made for it.
    Outcome ReadFile(const Locations& where, ListFileAnswer& answer) const {
        if (where.listRead.empty()) {
            answer.entries.clear();
            return Outcome::Written;
        }
        const FileRead read = files->ReadAll(where.listRead, kMaxMusicListBytes);
        answer.entries = listfile::ReadEntries(WholeLines(read), *codePage);
        return Outcome::Written;
    }

    // The list before the changes: the list written to, or while there is none, the starting
    // list it is to be a copy of, which must be read whole as well.
    std::optional<FileRead> Before(const Locations& where, std::string& why) const {
        FileRead before = files->ReadAll(where.listWrite, kMaxMusicListBytes);
        if (before.status == FileRead::Status::Missing && !where.listStart.empty())
            before = files->ReadAll(where.listStart, kMaxMusicListBytes);
        // Only a missing file counts as an empty list: one that is there but cannot be read
        // whole is never replaced, so that what could not be read is not lost with the change.
        if (before.status == FileRead::Status::Unreadable) {
            why = "the list cannot be read whole";
            return std::nullopt;
        }
        return before;
    }

    Outcome WriteFile(const Locations& where, const std::vector<ListChange>& changes,
                      ListFileAnswer& answer, std::string& why) const {
        if (where.listWrite.empty()) {
            why = "the list has nowhere to be written";
            return Outcome::Never;
        }
        if (where.makeDataDir && !folders->MakeDataDir()) {
            why = "the data folder cannot be made";
            return Outcome::Never;
        }
        if (where.listWriteMode == ListWrite::InPlace)
            return WriteInPlace(where, changes, answer, why);
        const auto lock = files->LockForUpdate(where.listWrite);
        if (lock == nullptr) {
            why = "the list cannot be locked";
            return Outcome::Later;
        }
        const std::optional<FileRead> before = Before(where, why);
        if (!before) return Outcome::Later;
        const auto after = listfile::ApplyChanges(before->bytes, changes, *codePage, nameCase);
        if (after && !files->ReplaceAtomically(where.listWrite, *after)) {
            why = "the list cannot be written";
            return Outcome::Later;
        }
        answer.entries = listfile::ReadEntries(after ? *after : before->bytes, *codePage);
        return Outcome::Written;
    }

    // An admin's shared list in a folder this user may not write: changed where it stands,
    // locked on itself.
    Outcome WriteInPlace(const Locations& where, const std::vector<ListChange>& changes,
                         ListFileAnswer& answer, std::string& why) const {
        const auto file = files->OpenInPlace(where.listWrite);
        if (file == nullptr) {
            why = "the shared list cannot be opened and locked";
            return Outcome::Later;
        }
        const FileRead before = file->ReadAll(kMaxMusicListBytes);
        if (!before.ok()) {
            why = "the list cannot be read whole";
            return Outcome::Later;
        }
        const auto after = listfile::ApplyChanges(before.bytes, changes, *codePage, nameCase);
        if (after && !file->Rewrite(before.bytes, *after)) {
            why = "the list cannot be written";
            return Outcome::Later;
        }
        answer.entries = listfile::ReadEntries(after ? *after : before.bytes, *codePage);
        return Outcome::Written;
    }

    // One load or write of the file, the lock released across the file calls.
    void ReadOrWriteOnce(std::unique_lock<std::mutex>& lock) {
        std::vector<ListChange> changes;
        for (const auto& p : pending) changes.push_back(p.change);
        const std::uint64_t upTo = pending.empty() ? 0 : pending.back().number;
        const bool load = loadWanted;
        loadWanted = false;
        if (closing) lastTried = true;
        working = true;
        lock.unlock();
        const Locations where = Where();
        ListFileAnswer answer;
        std::string why;
        const Outcome outcome =
            changes.empty() ? ReadFile(where, answer) : WriteFile(where, changes, answer, why);
        // The list was never read, and the changes cannot be written (yet): the window shows
        // the file as it is all the same, the changes on top, for as long as it runs.
        ListFileAnswer unchanged;
        const bool readAnyway = load && outcome != Outcome::Written;
        if (readAnyway) ReadFile(where, unchanged);
        lock.lock();
        if (readAnyway && deliver) deliver(std::move(unchanged));
        working = false;
        if (outcome == Outcome::Written) {
            std::erase_if(pending, [&](const Pending& p) { return p.number <= upTo; });
            answer.writtenUpTo = upTo;
            waiting = false;
            backoff = std::chrono::milliseconds(0);
            if (deliver) deliver(std::move(answer));
        } else if (outcome == Outcome::Never) {
            if (note) note(why + ": " + std::to_string(changes.size()) + " change(s) not stored");
            std::erase_if(pending, [&](const Pending& p) { return p.number <= upTo; });
        } else {
            backoff = std::clamp(backoff * 2, timing.firstRetry, timing.longestRetry);
            retryAt = Clock::now() + backoff;
            if (!waiting && note)
                note(why + ": " + std::to_string(changes.size()) +
                     " change(s) kept, to be written when it can be");
            waiting = true;
        }
        wake.notify_all();
    }

    // Whether there is work to be done now.
    bool WorkDue() const {
        if (closing) return !pending.empty() && !lastTried;
        return loadWanted || (!pending.empty() && Clock::now() >= retryAt);
    }

    void Run() {
        std::unique_lock lock(mutex);
        for (;;) {
            if (WorkDue()) {
                ReadOrWriteOnce(lock);
                continue;
            }
            if (closing) break;
            if (pending.empty())
                wake.wait(lock);
            else
                wake.wait_until(lock, retryAt);
        }
        stopped = true;
        wake.notify_all();
    }
};

ListWorker::ListWorker(std::shared_ptr<const ProgramFolders> folders,
                       std::shared_ptr<FileSystem> files, std::shared_ptr<const CodePage> codePage,
                       Deliver deliver, Note note, Timing timing)
    : state_(std::make_shared<ThreadState>()) {
    state_->nameCase = folders->Rules().nameCase;
    state_->folders = std::move(folders);
    state_->files = std::move(files);
    state_->codePage = std::move(codePage);
    state_->timing = timing;
    state_->note = std::move(note);
    state_->deliver = std::move(deliver);
    // The thread owns the shared state with this object: whichever ends last frees it.
    std::thread([state = state_] { state->Run(); }).detach();
}

ListWorker::~ListWorker() { Close(std::chrono::milliseconds(0)); }

void ListWorker::Load() {
    const std::lock_guard lock(state_->mutex);
    if (state_->closing) return;
    state_->loadWanted = true;
    state_->wake.notify_all();
}

void ListWorker::Write(std::uint64_t number, const ListChange& change) {
    const std::lock_guard lock(state_->mutex);
    if (state_->closing) return;
    state_->pending.push_back({number, change});
    // A new change is a new attempt, with the others that wait, should the file answer again.
    state_->retryAt = Clock::now();
    state_->wake.notify_all();
}

bool ListWorker::Settled() const {
    const std::lock_guard lock(state_->mutex);
    return !state_->working && !state_->WorkDue();
}

std::size_t ListWorker::Unwritten() const {
    const std::lock_guard lock(state_->mutex);
    return state_->pending.size();
}

bool ListWorker::Close(std::chrono::milliseconds patience) {
    std::unique_lock lock(state_->mutex);
    if (!state_->closing) {
        state_->closing = true;
        state_->wake.notify_all();
    }
    state_->wake.wait_for(lock, patience, [&] { return state_->stopped; });
    state_->deliver = nullptr;
    const std::size_t left = state_->pending.size();
    if (left > 0 && state_->note)
        state_->note(std::to_string(left) + " change(s) to the list not written at exit");
    state_->note = nullptr;
    return left == 0;
}

}  // namespace quellon
