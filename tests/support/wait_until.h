// Waiting in a test for what another thread does: `done` is asked every `poll` until it holds
// or `limit` has passed, so that a loaded machine's slowness is never taken for a fault, and a
// result never depends on having slept long enough.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace quellon::testing {

inline bool WaitUntil(const std::function<bool()>& done, std::chrono::steady_clock::duration limit,
                      std::chrono::milliseconds poll = std::chrono::milliseconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return done();
        std::this_thread::sleep_for(poll);
    }
    return true;
}

}  // namespace quellon::testing
