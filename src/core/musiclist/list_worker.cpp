#include "core/musiclist/list_worker.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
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

struct ListWorker::Shared {
    // Set at the start, then read by the worker's thread alone.
    std::shared_ptr<FileSystem> files;
    std::shared_ptr<const CodePage> codePage;
    NameCase nameCase;
    Timing timing;

    // All below is guarded by `mutex`.
    mutable std::mutex mutex;
    std::condition_variable wake;
    Note note;        // emptied by Close
    Deliver deliver;  // emptied by Close
    std::string path;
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

    Outcome ReadFile(const std::string& at, ListFileAnswer& answer) const {
        const FileRead read = files->ReadAll(at, kMaxMusicListBytes);
        answer.entries = listfile::ReadEntries(WholeLines(read), *codePage);
        return Outcome::Written;
    }

    Outcome WriteFile(const std::string& at, const std::vector<ListChange>& changes,
                      ListFileAnswer& answer, std::string& why) const {
        if (at.empty()) {
            why = "the list's folder is not known";
            return Outcome::Never;
        }
        const auto lock = files->LockForUpdate(at);
        if (lock == nullptr) {
            why = "the list cannot be locked";
            return Outcome::Later;
        }
        // Only a missing file counts as an empty list: one that is there but cannot be read
        // whole is never replaced, so that what could not be read is not lost with the change.
        const FileRead before = files->ReadAll(at, kMaxMusicListBytes);
        if (before.status == FileRead::Status::Unreadable) {
            why = "the list cannot be read whole";
            return Outcome::Later;
        }
        const auto after = listfile::ApplyChanges(before.bytes, changes, *codePage, nameCase);
        if (after && !files->ReplaceAtomically(at, *after)) {
            why = "the list cannot be written";
            return Outcome::Later;
        }
        answer.entries = listfile::ReadEntries(after ? *after : before.bytes, *codePage);
        return Outcome::Written;
    }

    // One round of work, the lock released across the file calls.
    void Round(std::unique_lock<std::mutex>& lock) {
        const std::string at = path;
        std::vector<ListChange> changes;
        for (const auto& p : pending) changes.push_back(p.change);
        const std::uint64_t upTo = pending.empty() ? 0 : pending.back().number;
        const bool load = loadWanted;
        loadWanted = false;
        if (closing) lastTried = true;
        working = true;
        lock.unlock();
        ListFileAnswer answer;
        std::string why;
        const Outcome outcome =
            changes.empty() ? ReadFile(at, answer) : WriteFile(at, changes, answer, why);
        // The list was never read, and the changes cannot be written yet: the window shows the
        // file as it is all the same, the changes on top.
        ListFileAnswer unchanged;
        const bool readAnyway = load && outcome != Outcome::Written;
        if (readAnyway) ReadFile(at, unchanged);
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

    bool Due() const {
        if (closing) return !pending.empty() && !lastTried;
        return loadWanted || (!pending.empty() && Clock::now() >= retryAt);
    }

    void Run() {
        std::unique_lock lock(mutex);
        for (;;) {
            if (Due()) {
                Round(lock);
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

ListWorker::ListWorker(std::shared_ptr<FileSystem> files, std::shared_ptr<const CodePage> codePage,
                       NameCase nameCase, Deliver deliver, Note note, Timing timing)
    : shared_(std::make_shared<Shared>()) {
    shared_->files = std::move(files);
    shared_->codePage = std::move(codePage);
    shared_->nameCase = nameCase;
    shared_->timing = timing;
    shared_->note = std::move(note);
    shared_->deliver = std::move(deliver);
    // The thread owns the shared state with this object: whichever ends last frees it.
    std::thread([shared = shared_] { shared->Run(); }).detach();
}

ListWorker::~ListWorker() { Close(std::chrono::milliseconds(0)); }

void ListWorker::Load(const std::string& path) {
    const std::lock_guard lock(shared_->mutex);
    if (shared_->closing) return;
    shared_->path = path;
    shared_->loadWanted = true;
    shared_->wake.notify_all();
}

void ListWorker::Write(const std::string& path, std::uint64_t number, const ListChange& change) {
    const std::lock_guard lock(shared_->mutex);
    if (shared_->closing) return;
    shared_->path = path;
    shared_->pending.push_back({number, change});
    // A new change is a new attempt, with the others that wait, should the file answer again.
    shared_->retryAt = Clock::now();
    shared_->wake.notify_all();
}

bool ListWorker::Settled() const {
    const std::lock_guard lock(shared_->mutex);
    return !shared_->working && !shared_->Due();
}

std::size_t ListWorker::Unwritten() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->pending.size();
}

bool ListWorker::Close(std::chrono::milliseconds patience) {
    std::unique_lock lock(shared_->mutex);
    if (!shared_->closing) {
        shared_->closing = true;
        shared_->wake.notify_all();
    }
    shared_->wake.wait_for(lock, patience, [&] { return shared_->stopped; });
    shared_->deliver = nullptr;
    const std::size_t left = shared_->pending.size();
    if (left > 0 && shared_->note)
        shared_->note(std::to_string(left) + " change(s) to the list not written at exit");
    shared_->note = nullptr;
    return left == 0;
}

}  // namespace quellon
