#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os/os.h"

namespace quellon::os {
namespace {

// The write end of the pipe, for the handler: a signal handler can reach nothing else.
volatile sig_atomic_t quitPipe = -1;

void OnQuitSignal(int) {
    const int saved = errno;
    const char byte = 1;
    if (quitPipe >= 0) [[maybe_unused]]
        auto n = write(quitPipe, &byte, 1);
    errno = saved;
}

}  // namespace

int WatchQuitSignals() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    quitPipe = fds[1];
    struct sigaction action {};
    action.sa_handler = &OnQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return fds[0];
}

}  // namespace quellon::os
