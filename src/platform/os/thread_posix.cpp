#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "platform/os/os.h"

namespace quellon::os {

void LowerThisThreadsPriority() {
    // Linux gives each thread its own nice value.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
}

}  // namespace quellon::os
