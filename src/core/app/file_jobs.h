// Work on the board's small files (the shortcuts, ...) done in order on a thread of its own, so
// that the window never waits on a file: a data folder on a share that stops answering stalls
// this thread alone. At the end the thread is left to the system if it is stuck in a file call.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

namespace quellon {

class FileJobs {
  public:
    // Hands a job's result back to its owner's thread; called on the jobs' thread.
    using Post = std::function<void(std::function<void()>)>;

    // `post` carries results to the owner's thread (a queued call on the window's, say).
    explicit FileJobs(Post post);
    // Close()s.
    ~FileJobs();
    FileJobs(const FileJobs&) = delete;
    FileJobs& operator=(const FileJobs&) = delete;

    // `job` runs on the jobs' thread after every job given before it, and what it returns runs
    // on the owner's thread, unless Close() came first. A job captures what it needs by value
    // (shared pointers), never its owner.
    void Run(std::function<std::function<void()>()> job);

    // Takes no more jobs, drops those not started, and delivers nothing after it returns; never
    // waits for a job under way.
    void Close();
    // The same, and gives the job under way until `until` to end (a copy about to be renamed
    // into place, say): a deadline, so that the owner's other waits can run alongside.
    void Close(std::chrono::steady_clock::time_point until);

    struct State;

  private:
    std::shared_ptr<State> state_;
};

}  // namespace quellon
