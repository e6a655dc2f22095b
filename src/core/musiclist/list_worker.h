// The music list's file reached from a thread of its own, so that the window never waits on
// it: a list on a network share that stops answering, or a file another program holds, stalls
// this thread alone. Where the list is read and written is asked anew for every load and every
// write, here, since asking looks at the folders. Changes are written in order under the lock
// that other copies take, by the file system's atomic replace, or where the list's folder takes
// no new file, in place; a change that cannot be written yet is kept and tried again later,
// never dropped while the program runs. A change that has nowhere to go is not written, and
// the window keeps it for as long as it runs.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/app/locations.h"
#include "core/app/ports.h"
#include "core/musiclist/entries.h"

namespace quellon {

// What the worker found in the file: its entries, holding every change up to `writtenUpTo`.
struct ListFileAnswer {
    std::vector<MusicEntry> entries;
    std::uint64_t writtenUpTo = 0;
};

// The list's file as the window reaches it; every call returns at once, and what the file
// holds comes back later as a ListFileAnswer.
class ListFileAccess {
  public:
    virtual ~ListFileAccess() = default;
    virtual void Load() = 0;
    virtual void Write(std::uint64_t number, const ListChange& change) = 0;
};

class ListWorker final : public ListFileAccess {
  public:
    // Called on the worker's thread; hands the answer to the window's thread.
    using Deliver = std::function<void(ListFileAnswer)>;
    // Says why a change waits or was lost, for whoever troubleshoots.
    using Note = std::function<void(const std::string&)>;

    struct Timing {
        // After a write that could not be made, the next attempt comes this late, and then
        // twice as late each time, up to the longest.
        std::chrono::milliseconds firstRetry{500};
        std::chrono::milliseconds longestRetry{30000};
    };

    // `folders` says where the list is; asked on the worker's thread only.
    ListWorker(std::shared_ptr<const ProgramFolders> folders, std::shared_ptr<FileSystem> files,
               std::shared_ptr<const CodePage> codePage, Deliver deliver, Note note, Timing timing);
    ListWorker(std::shared_ptr<const ProgramFolders> folders, std::shared_ptr<FileSystem> files,
               std::shared_ptr<const CodePage> codePage, Deliver deliver, Note note = {})
        : ListWorker(std::move(folders), std::move(files), std::move(codePage), std::move(deliver),
                     std::move(note), Timing{}) {}
    // Closes with no patience at all.
    ~ListWorker() override;
    ListWorker(const ListWorker&) = delete;
    ListWorker& operator=(const ListWorker&) = delete;

    void Load() override;
    void Write(std::uint64_t number, const ListChange& change) override;

    // Nothing is being done and nothing is due before a retry: every change is written, or
    // waits for the file to answer again.
    bool Settled() const;
    // Changes not yet in the file.
    std::size_t Unwritten() const;

    // Stops taking work and gives what is unwritten at most `patience` to be written; the
    // thread is left to the system when it is stuck in a file call, and no answer is delivered
    // after this returns. False when a change is left unwritten: it is lost with the process,
    // and the file keeps its last whole contents.
    bool Close(std::chrono::milliseconds patience);

    // What the owner and the worker's thread share; held by both, freed by whichever ends last.
    struct ThreadState;

  private:
    std::shared_ptr<ThreadState> state_;
};

}  // namespace quellon
