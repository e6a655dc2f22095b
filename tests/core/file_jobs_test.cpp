// The small files' worker: jobs in order, results handed to their owner until it closes, and a
// close that waits for a job under way only until the deadline it is given.
#include "core/app/file_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/gate.h"
#include "support/wait_until.h"

namespace quellon {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// What the jobs and the owner share; held by the jobs themselves, so that a job the test no
// longer waits for never reaches into a test that has ended.
struct Shared {
    std::mutex mutex;
    std::vector<std::string> ran;  // guarded by mutex
    std::size_t posted = 0;        // guarded by mutex
    testing::Gate gate;
    std::atomic<bool> started = false;

    std::size_t Posted() {
        const std::lock_guard lock(mutex);
        return posted;
    }
    std::vector<std::string> Ran() {
        const std::lock_guard lock(mutex);
        return ran;
    }
};

// The owner's side: counts what is handed back. The jobs' thread keeps it alive until it has
// left its loop, which `gone` then tells.
FileJobs::Post PostTo(const std::shared_ptr<Shared>& shared, std::weak_ptr<void>& gone) {
    auto alive = std::make_shared<int>(0);
    gone = alive;
    return [shared, alive](std::function<void()>) {
        const std::lock_guard lock(shared->mutex);
        ++shared->posted;
    };
}

std::function<std::function<void()>()> Record(const std::shared_ptr<Shared>& shared,
                                              std::string name, bool waitAtGate = false) {
    return [shared, name = std::move(name), waitAtGate] {
        shared->started = true;
        if (waitAtGate) shared->gate.Pass();
        const std::lock_guard lock(shared->mutex);
        shared->ran.push_back(name);
        return std::function<void()>([] {});
    };
}

TEST(FileJobs, RunsJobsInOrderAndDeliversNothingOnceClosed) {
    const auto shared = std::make_shared<Shared>();
    std::weak_ptr<void> gone;
    auto jobs = std::make_unique<FileJobs>(PostTo(shared, gone));
    for (const char* name : {"first", "second", "third"}) jobs->Run(Record(shared, name));
    ASSERT_TRUE(testing::WaitUntil([&] { return shared->Posted() == 3; }, 10s));
    EXPECT_EQ(shared->Ran(), (std::vector<std::string>{"first", "second", "third"}));

    // A job under way when the owner closes: it ends, but its result is dropped, and the jobs
    // behind it, or given after the close, never run.
    shared->started = false;
    shared->gate.Shut();
    jobs->Run(Record(shared, "under way", true));
    jobs->Run(Record(shared, "queued"));
    ASSERT_TRUE(testing::WaitUntil([&] { return shared->started.load(); }, 10s));
    jobs->Close();
    jobs->Run(Record(shared, "after the close"));
    jobs.reset();
    shared->gate.Open();
    ASSERT_TRUE(testing::WaitUntil([&] { return gone.expired(); }, 10s))
        << "the jobs' thread ends once closed";
    EXPECT_EQ(shared->Posted(), 3u);
    EXPECT_EQ(shared->Ran(), (std::vector<std::string>{"first", "second", "third", "under way"}));
}

TEST(FileJobs, ACloseWaitsForTheJobUnderWayOnlyUntilItsDeadline) {
    // A job that ends soon is waited for.
    const auto shared = std::make_shared<Shared>();
    std::weak_ptr<void> gone;
    FileJobs jobs(PostTo(shared, gone));
    shared->gate.Shut();
    jobs.Run(Record(shared, "soon", true));
    ASSERT_TRUE(testing::WaitUntil([&] { return shared->started.load(); }, 10s));
    auto closed = std::async(std::launch::async, [&] { jobs.Close(Clock::now() + 60s); });
    EXPECT_EQ(closed.wait_for(50ms), std::future_status::timeout)
        << "the close waits while the job runs";
    shared->gate.Open();
    ASSERT_EQ(closed.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(shared->Ran(), std::vector<std::string>{"soon"}) << "it ended before the close did";

    // A job that never ends holds the close no longer than its deadline.
    const auto stuck = std::make_shared<Shared>();
    std::weak_ptr<void> stuckGone;
    FileJobs stuckJobs(PostTo(stuck, stuckGone));
    stuck->gate.Shut();
    stuckJobs.Run(Record(stuck, "never", true));
    ASSERT_TRUE(testing::WaitUntil([&] { return stuck->started.load(); }, 10s));
    auto given = std::async(std::launch::async, [&] { stuckJobs.Close(Clock::now() + 20ms); });
    EXPECT_EQ(given.wait_for(30s), std::future_status::ready);
    stuck->gate.Open();
}

}  // namespace
}  // namespace quellon
