// How long one call of the window's thread may take in a test: a millisecond; ten in a build
// that checks every memory access (AddressSanitizer, ThreadSanitizer), whose own cost is no
// wait of the program's.
#pragma once

#include <chrono>

namespace quellon::testing {

#ifdef QUELLON_INSTRUMENTED_BUILD
inline constexpr std::chrono::milliseconds kWindowCallBudget{10};
#else
inline constexpr std::chrono::milliseconds kWindowCallBudget{1};
#endif

}  // namespace quellon::testing
