#include "platform/os/os.h"

namespace quellon::os {

// A windowed Windows program is ended through its window (or the session's end), which the
// window toolkit turns into a close already.
int WatchQuitSignals() { return -1; }

}  // namespace quellon::os
