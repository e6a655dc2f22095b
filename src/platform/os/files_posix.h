// The system calls behind the POSIX file layer, so that tests can make any step of a write fail.
#pragma once

#include <sys/types.h>

#include <memory>

#include "core/app/ports.h"

namespace quellon::os {

struct PosixFileCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*write)(int fd, const void* data, size_t size);
    int (*fsync)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*link)(const char* from, const char* to);
};

// The calls of the C library.
const PosixFileCalls& RealPosixFileCalls();

std::unique_ptr<FileSystem> MakePosixFileSystem(const PosixFileCalls& calls);

}  // namespace quellon::os
