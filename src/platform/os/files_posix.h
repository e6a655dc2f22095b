// The system calls behind the POSIX file primitives, so that tests can make any step fail the
// way a file system in the field does (a USB stick's, a FUSE one's, a failing disk's).
#pragma once

#include <sys/types.h>

#include <memory>

#include "core/app/ports.h"

namespace quellon::os {

struct PosixFileCalls {
    int (*open)(const char* path, int flags, mode_t mode);
    ssize_t (*read)(int fd, void* data, size_t size);
    ssize_t (*write)(int fd, const void* data, size_t size);
    int (*fsync)(int fd);
    int (*fchmod)(int fd, mode_t mode);
    int (*rename)(const char* from, const char* to);
    // renameat2(RENAME_NOREPLACE) on paths.
    int (*renameNoReplace)(const char* from, const char* to);
    int (*link)(const char* from, const char* to);
};

// The calls of the C library; copy it and change a member to make one step fail.
const PosixFileCalls& RealPosixFileCalls();

std::unique_ptr<FileSystem> MakePosixFileSystem(const PosixFileCalls& calls);

}  // namespace quellon::os
