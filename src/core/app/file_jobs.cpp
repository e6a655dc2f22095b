#include "core/app/file_jobs.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace quellon {

// Shared by the owner and the jobs' thread; freed by whichever lets go last.
struct FileJobs::State {
    std::mutex mutex;
    std::condition_variable wake, idle;
    std::deque<std::function<std::function<void()>()>> jobs;  // guarded by mutex
    bool closed = false;                                      // guarded by mutex
    bool running = false;                                     // guarded by mutex: a job's under way
    bool threadStarted = false;                               // the owner's thread alone
    Post post;                                                // called under mutex

    void Loop() {
        while (true) {
            std::function<std::function<void()>()> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return closed || !jobs.empty(); });
                if (closed) return;
                job = std::move(jobs.front());
                jobs.pop_front();
                running = true;
            }
            std::function<void()> result;
            try {
                result = job();
            } catch (...) {
                // A job that fails delivers nothing; the next one still runs.
            }
            job = nullptr;  // what it holds is let go before anyone is told it has ended
            {
                std::lock_guard lock(mutex);
                // Under the lock, so that nothing is delivered once Close() has returned;
                // posting only queues the result, it never waits on the owner.
                if (!closed && result) post(std::move(result));
                running = false;
            }
            idle.notify_all();
        }
    }
};

FileJobs::FileJobs(Post post) : state_(std::make_shared<State>()) {
    state_->post = std::move(post);
}

FileJobs::~FileJobs() { Close(); }

void FileJobs::Run(std::function<std::function<void()>()> job) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->closed) return;
        state_->jobs.push_back(std::move(job));
    }
    // The thread starts with the first job: a board whose files nobody asks for has none.
    if (!state_->threadStarted) {
        state_->threadStarted = true;
        std::thread([state = state_] { state->Loop(); }).detach();
    }
    state_->wake.notify_one();
}

void FileJobs::Close() {
    {
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
        state_->jobs.clear();
    }
    state_->wake.notify_all();
}

void FileJobs::Close(std::chrono::steady_clock::time_point until) {
    Close();
    std::unique_lock lock(state_->mutex);
    state_->idle.wait_until(lock, until, [&] { return !state_->running; });
}

}  // namespace quellon
