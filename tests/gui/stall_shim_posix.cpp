// Preloaded into the program by a test: every open of a file whose name ends with
// $QUELLON_STALL_NAME never returns, as on a network share that stopped answering; the file
// $QUELLON_STALL_MARK is made first, so that the test knows the program is waiting there.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kCreate = 0100;         // O_CREAT
constexpr int kTempFile = 020200000;  // O_TMPFILE

bool Stalled(const char* path) {
    const char* name = std::getenv("QUELLON_STALL_NAME");
    if (path == nullptr || name == nullptr) return false;
    const std::size_t n = std::strlen(path), m = std::strlen(name);
    return n >= m && std::strcmp(path + n - m, name) == 0;
}

template <typename Fn>
Fn Next(const char* name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

void StallIfAsked(const char* path) {
    if (!Stalled(path)) return;
    if (const char* mark = std::getenv("QUELLON_STALL_MARK")) {
        const int fd = Next<int (*)(const char*, int, ...)>("open")(mark, 01 | kCreate, 0644u);
        if (fd >= 0) close(fd);
    }
    for (;;) sleep(1000);
}

unsigned ModeOf(int flags, va_list args) {
    return (flags & kCreate) != 0 || (flags & kTempFile) == kTempFile ? va_arg(args, unsigned) : 0;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const unsigned mode = ModeOf(flags, args);
    va_end(args);
    StallIfAsked(path);
    return Next<int (*)(const char*, int, ...)>("open")(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const unsigned mode = ModeOf(flags, args);
    va_end(args);
    StallIfAsked(path);
    return Next<int (*)(const char*, int, ...)>("open64")(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const unsigned mode = ModeOf(flags, args);
    va_end(args);
    StallIfAsked(path);
    return Next<int (*)(int, const char*, int, ...)>("openat")(dir, path, flags, mode);
}

}  // extern "C"
