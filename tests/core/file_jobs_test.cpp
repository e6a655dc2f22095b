// The small files' worker: jobs in order, results handed to their owner until it closes, and a
// close that waits for a job under way only as long as it is told.
#include "core/app/file_jobs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/gate.h"
#include "support/wait_until.h"

namespace quellon {
namespace {

using namespace std::chrono_literals;

// The owner's side: results are run where the owner looks for them.
struct Owner {
    std::mutex mutex;
    std::vector<std::function<void()>> posted;

    FileJobs::Post Post() {
        return [this](std::function<void()> result) {
            const std::lock_guard lock(mutex);
            posted.push_back(std::move(result));
        };
    }
    std::size_t Count() {
        const std::lock_guard lock(mutex);
        return posted.size();
    }
};

TEST(FileJobs, RunsJobsInOrderAndDeliversNothingOnceClosed) {
    Owner owner;
    std::vector<std::string> ran;  // the jobs' thread's, read once its results are in
    FileJobs jobs(owner.Post());
    for (const char* name : {"first", "second", "third"})
        jobs.Run([&ran, name] {
            ran.push_back(name);
            return std::function<void()>([] {});
        });
    ASSERT_TRUE(testing::WaitUntil([&] { return owner.Count() == 3; }, 10s));
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "third"}));

    // A job under way when the owner closes: its result is dropped, and later jobs never run.
    testing::Gate gate;
    gate.Shut();
    std::atomic<bool> started = false, later = false;
    jobs.Run([&] {
        started = true;
        gate.Pass();
        return std::function<void()>([] {});
    });
    jobs.Run([&] {
        later = true;
        return std::function<void()>();
    });
    ASSERT_TRUE(testing::WaitUntil([&] { return started.load(); }, 10s));
    jobs.Close();
    gate.Open();
    jobs.Run([&] {
        later = true;
        return std::function<void()>();
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(owner.Count(), 3u);
    EXPECT_FALSE(later);
}

TEST(FileJobs, ACloseWithPatienceWaitsForTheJobUnderWayOnlyThatLong) {
    Owner owner;
    auto jobs = std::make_unique<FileJobs>(owner.Post());
    std::atomic<bool> started = false, ended = false;
    jobs->Run([&] {
        started = true;
        std::this_thread::sleep_for(100ms);
        ended = true;
        return std::function<void()>();
    });
    ASSERT_TRUE(testing::WaitUntil([&] { return started.load(); }, 10s));
    jobs->Close(30s);
    EXPECT_TRUE(ended) << "the job under way was waited for";

    // A job that never ends holds the first close no longer than its patience, and a second one
    // not at all (else this hangs).
    auto gate = std::make_shared<testing::Gate>();
    gate->Shut();
    auto stuck = std::make_unique<FileJobs>(owner.Post());
    std::atomic<bool> stuckStarted = false;
    stuck->Run([gate, &stuckStarted] {
        stuckStarted = true;
        gate->Pass();
        return std::function<void()>();
    });
    ASSERT_TRUE(testing::WaitUntil([&] { return stuckStarted.load(); }, 10s));
    stuck->Close(20ms);
    stuck->Close(std::chrono::hours(1));  // a second close returns at once
    stuck.reset();
    gate->Open();
}

}  // namespace
}  // namespace quellon
