#include <windows.h>

#include "platform/os/os.h"

namespace quellon::os {

void LowerThisThreadsPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST); }

}  // namespace quellon::os
