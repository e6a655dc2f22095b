// The window's thread as tests and benchmarks play it: every call to the engine timed, the
// longest kept. A call's time leaves out waiting for a core on a loaded machine (the scheduler's
// run-queue delay, Linux), not waiting for a lock or a driver.
#pragma once

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/audio/engine.h"

namespace quellon::testing {

class TimedCalls {
  public:
    using Clock = std::chrono::steady_clock;
    explicit TimedCalls(audio::AudioEngine& audio) : audio_(audio) {}

    // An effect button: the shared player opens the clip and plays it.
    void Click(const std::string& clip) {
        Timed([&] {
            audio_.Open(clip);
            audio_.Play();
        });
    }
    void Direct(const std::string& clip) {
        Timed([&] { audio_.PlayDirect(clip); });
    }
    // The same by the clip's name, looked for in `folders` in order, as the board's buttons do.
    void Effect(const std::vector<std::string>& folders, const std::string& name) {
        Timed([&] {
            audio_.OpenClip(folders, name);
            audio_.Play();
        });
    }
    void DirectClip(const std::vector<std::string>& folders, const std::string& name) {
        Timed([&] { audio_.PlayClip(folders, name); });
    }
    void Pause() {
        Timed([&] { audio_.Pause(); });
    }

    Clock::duration longest{};

  private:
    void Timed(const std::function<void()>& call) {
        const auto queuedBefore = RunQueueDelay();
        const auto start = Clock::now();
        call();
        const auto took = Clock::now() - start - (RunQueueDelay() - queuedBefore);
        longest = std::max(longest, took);
    }
    static std::chrono::nanoseconds RunQueueDelay() {
        std::ifstream stat("/proc/thread-self/schedstat");
        long long running = 0, queued = 0;
        stat >> running >> queued;
        return std::chrono::nanoseconds(queued);
    }

    audio::AudioEngine& audio_;
};

}  // namespace quellon::testing
