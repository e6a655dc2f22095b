/* Reads that hang on one file (see stall_read.h). Each descriptor is looked at when it is first
 * read from: its path comes from /proc/self/fd. A number used again for another file (closed by
 * fclose or by libc itself, which no wrapper sees) is told by the file's identity, looked at on
 * every read. Everything shared is an atomic or guarded by a spin lock held for a copy. */
#define _GNU_SOURCE
#include "stall_read.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

enum { kMaxFd = 4096, kPattern = 512 };
enum { kUnknown = 0, kPlain = 1, kStalls = 2 };

static struct {
    atomic_flag lock;
    char pattern[kPattern]; /* empty: nothing stalls */
    char until[kPattern];    /* the control file, empty for none */
    char report[kPattern];   /* a file made when a read stalls, empty for none */
    long after, ms;
    int calls; /* calls naming a stalled path hang too */
} config = {ATOMIC_FLAG_INIT, "", "", "", 0, 0, 0};
static atomic_int generation = 1;  /* a new setting: every descriptor is looked at again */
static atomic_int released;
static atomic_int waiting;
static atomic_int stalls;
static pthread_once_t once = PTHREAD_ONCE_INIT;

static struct {
    atomic_int state;  /* generation << 2 | kind */
    atomic_long bytes;
    atomic_ulong device, inode;  /* the file the state is of */
} fds[kMaxFd];

typedef ssize_t (*ReadFn)(int, void*, size_t);
typedef ssize_t (*PreadFn)(int, void*, size_t, off_t);
typedef ssize_t (*ReadvFn)(int, const struct iovec*, int);
typedef int (*CloseFn)(int);

static void Lock(void) {
    while (atomic_flag_test_and_set_explicit(&config.lock, memory_order_acquire)) {
    }
}
static void Unlock(void) { atomic_flag_clear_explicit(&config.lock, memory_order_release); }

static void Copy(char* to, const char* from) {
    size_t n = from != NULL ? strlen(from) : 0;
    if (n >= kPattern) n = kPattern - 1;
    if (n > 0) memcpy(to, from, n);
    to[n] = '\0';
}

static void FromEnvironment(void) {
    const char* pattern = getenv("QUELLON_STALL_PATH");
    if (pattern == NULL) return;
    const char* after = getenv("QUELLON_STALL_AFTER");
    const char* ms = getenv("QUELLON_STALL_MS");
    Lock();
    Copy(config.pattern, pattern);
    Copy(config.until, getenv("QUELLON_STALL_UNTIL"));
    Copy(config.report, getenv("QUELLON_STALL_REPORT"));
    config.after = after != NULL ? atol(after) : 0;
    config.ms = ms != NULL ? atol(ms) : 0;
    const char* calls = getenv("QUELLON_STALL_CALLS");
    config.calls = calls != NULL && atoi(calls) != 0;
    Unlock();
}

void quellon_stall_set(const char* pattern, long after, long ms) {
    pthread_once(&once, FromEnvironment);
    Lock();
    Copy(config.pattern, pattern);
    config.until[0] = '\0';
    config.report[0] = '\0';
    config.after = after;
    config.ms = ms;
    config.calls = 0;
    Unlock();
    atomic_store(&stalls, 0);
    atomic_store(&released, 0);
    atomic_fetch_add(&generation, 1);
}

void quellon_stall_calls(int on) {
    pthread_once(&once, FromEnvironment);
    Lock();
    config.calls = on;
    Unlock();
}

void quellon_stall_release(void) { atomic_store(&released, 1); }
int quellon_stall_waiting(void) { return atomic_load(&waiting); }
int quellon_stall_count(void) { return atomic_load(&stalls); }

static int KindOf(int fd) {
    pthread_once(&once, FromEnvironment);
    if (fd < 0 || fd >= kMaxFd) return kPlain;
    const int now = atomic_load(&generation);
    const int state = atomic_load(&fds[fd].state);
    struct stat st;
    if (fstat(fd, &st) != 0) return kPlain;
    if (state >> 2 == now && atomic_load(&fds[fd].device) == (unsigned long)st.st_dev &&
        atomic_load(&fds[fd].inode) == (unsigned long)st.st_ino)
        return state & 3;
    char link[64], path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    path[n > 0 ? n : 0] = '\0';
    Lock();
    const int kind = config.pattern[0] != '\0' && strstr(path, config.pattern) ? kStalls : kPlain;
    Unlock();
    atomic_store(&fds[fd].bytes, 0);
    atomic_store(&fds[fd].device, (unsigned long)st.st_dev);
    atomic_store(&fds[fd].inode, (unsigned long)st.st_ino);
    atomic_store(&fds[fd].state, now << 2 | kind);
    return kind;
}

/* The next definition of a libc function: through a union, as ISO C has no cast from an object
 * pointer to a function pointer. */
static void* Next(const char* name) { return dlsym(RTLD_NEXT, name); }
#define REAL(type, name) (((union { void* object; type function; }){.object = Next(name)}).function)

typedef int (*OpenFn)(const char*, int, ...);
typedef int (*AccessFn)(const char*, int);

/* The next read, pread, readv and close, looked up as the library is loaded, before any thread
 * is started; a call that comes sooner (another library's start) looks its own up. */
static struct {
    _Atomic(ReadFn) read;
    _Atomic(PreadFn) pread, pread64;
    _Atomic(ReadvFn) readv;
    _Atomic(CloseFn) close;
} reals;
#define REAL_OF(name, type) \
    (atomic_load(&reals.name) != NULL ? atomic_load(&reals.name) : REAL(type, #name))

__attribute__((constructor)) static void FindReals(void) {
    atomic_store(&reals.read, REAL(ReadFn, "read"));
    atomic_store(&reals.pread, REAL(PreadFn, "pread"));
    atomic_store(&reals.pread64, REAL(PreadFn, "pread64"));
    atomic_store(&reals.readv, REAL(ReadvFn, "readv"));
    atomic_store(&reals.close, REAL(CloseFn, "close"));
}

/* Waits as the setting says: until released, the control file is gone, or the time is up. */
static void Stall(void) {
    Lock();
    const long ms = config.ms;
    char until[kPattern], report[kPattern];
    memcpy(until, config.until, sizeof until);
    memcpy(report, config.report, sizeof report);
    Unlock();
    atomic_fetch_add(&stalls, 1);
    atomic_fetch_add(&waiting, 1);
    if (report[0] != '\0') {
        const int made = REAL(OpenFn, "open")(report, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (made >= 0) close(made);
    }
    struct timespec start, now, step = {0, 5 * 1000 * 1000};
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (atomic_load(&released)) break;
        if (until[0] != '\0' && REAL(AccessFn, "access")(until, F_OK) != 0) break;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long elapsed =
            (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (ms > 0 && elapsed >= ms) break;
        nanosleep(&step, NULL);
    }
    atomic_fetch_sub(&waiting, 1);
}

/* Waits as the setting says when this read would go past the allowed bytes; how many bytes the
 * read may take now. */
static size_t Gate(int fd, size_t count) {
    if (KindOf(fd) != kStalls) return count;
    Lock();
    const long after = config.after;
    Unlock();
    const long done = atomic_load(&fds[fd].bytes);
    if (done < after) return (size_t)(after - done) < count ? (size_t)(after - done) : count;
    Stall();
    return count;
}

/* A call that names `path`: it hangs when calls are to, the path is a stalled one, and either
 * nothing is to be read first or a read has hung already. */
static void GatePath(const char* path) {
    pthread_once(&once, FromEnvironment);
    if (path == NULL) return;
    Lock();
    const int stalls_path =
        config.calls && config.pattern[0] != '\0' && strstr(path, config.pattern) != NULL;
    const long after = config.after;
    Unlock();
    if (stalls_path && (after == 0 || atomic_load(&stalls) > 0)) Stall();
}

static void Count(int fd, ssize_t got) {
    if (got > 0 && fd >= 0 && fd < kMaxFd) atomic_fetch_add(&fds[fd].bytes, got);
}

ssize_t read(int fd, void* buffer, size_t count) {
    const ReadFn real = REAL_OF(read, ReadFn);
    const ssize_t got = real(fd, buffer, Gate(fd, count));
    Count(fd, got);
    return got;
}

static ssize_t PreadThrough(PreadFn real, int fd, void* buffer, size_t count, off_t offset) {
    const ssize_t got = real(fd, buffer, Gate(fd, count), offset);
    Count(fd, got);
    return got;
}

ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    const PreadFn real = REAL_OF(pread, PreadFn);
    return PreadThrough(real, fd, buffer, count, offset);
}

ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
    const PreadFn real = REAL_OF(pread64, PreadFn);
    return PreadThrough(real, fd, buffer, count, offset);
}

ssize_t readv(int fd, const struct iovec* parts, int count) {
    const ReadvFn real = REAL_OF(readv, ReadvFn);
    size_t total = 0;
    for (int i = 0; i < count; ++i) total += parts[i].iov_len;
    /* A short readv is not worth the trouble: it waits, then reads whole. */
    Gate(fd, total);
    const ssize_t got = real(fd, parts, count);
    Count(fd, got);
    return got;
}

int close(int fd) {
    const CloseFn real = REAL_OF(close, CloseFn);
    if (fd >= 0 && fd < kMaxFd) atomic_store(&fds[fd].state, kUnknown);
    return real(fd);
}

/* The calls that name a path. */
typedef int (*OpenAtFn)(int, const char*, int, ...);
typedef int (*StatxFn)(int, const char*, int, unsigned, struct statx*);

static mode_t ModeOf(int flags, va_list args) {
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

#define OPEN_THROUGH(name)                                \
    int name(const char* path, int flags, ...) {          \
        va_list args;                                     \
        va_start(args, flags);                            \
        const mode_t mode = ModeOf(flags, args);          \
        va_end(args);                                     \
        GatePath(path);                                   \
        return REAL(OpenFn, #name)(path, flags, mode);    \
    }
OPEN_THROUGH(open)
OPEN_THROUGH(open64)

#define OPENAT_THROUGH(name)                                   \
    int name(int dir, const char* path, int flags, ...) {      \
        va_list args;                                          \
        va_start(args, flags);                                 \
        const mode_t mode = ModeOf(flags, args);               \
        va_end(args);                                          \
        GatePath(path);                                        \
        return REAL(OpenAtFn, #name)(dir, path, flags, mode);  \
    }
OPENAT_THROUGH(openat)
OPENAT_THROUGH(openat64)

#define STAT_THROUGH(name, type)                                                   \
    int name(const char* path, struct type* st) {                                  \
        typedef int (*Fn)(const char*, struct type*);                              \
        GatePath(path);                                                            \
        return REAL(Fn, #name)(path, st);                                          \
    }
STAT_THROUGH(stat, stat)
STAT_THROUGH(lstat, stat)
STAT_THROUGH(stat64, stat64)
STAT_THROUGH(lstat64, stat64)

#define STATAT_THROUGH(name, type)                                                 \
    int name(int dir, const char* path, struct type* st, int flags) {              \
        typedef int (*Fn)(int, const char*, struct type*, int);                    \
        GatePath(path);                                                            \
        return REAL(Fn, #name)(dir, path, st, flags);                              \
    }
STATAT_THROUGH(fstatat, stat)
STATAT_THROUGH(fstatat64, stat64)

int statx(int dir, const char* path, int flags, unsigned mask, struct statx* out) {
    GatePath(path);
    return REAL(StatxFn, "statx")(dir, path, flags, mask, out);
}

int access(const char* path, int mode) {
    GatePath(path);
    return REAL(AccessFn, "access")(path, mode);
}
