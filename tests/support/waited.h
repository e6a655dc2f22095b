// When a call of the window's thread counts as having waited for something: a file, a driver,
// another thread's work. A test that checks that nothing is waited for makes that thing take far
// longer than this (a read that never returns, a device that takes a third of a second to open),
// so that neither a loaded machine nor a virtual one's stolen time comes near it. How long the
// calls take is measured in bench/, not asserted here.
#pragma once

#include <chrono>

namespace quellon::testing {

inline constexpr std::chrono::milliseconds kWaited{100};

}  // namespace quellon::testing
