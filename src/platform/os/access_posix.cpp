#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/folders.h"

namespace quellon::os {

// Asked of the system with the effective ids, as the writes themselves will be: a read-only
// mount, a folder of another owner, root's own folders.
bool MayCreateFilesIn(const std::string& dir) {
    return faccessat(AT_FDCWD, dir.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

bool MayWriteFile(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

}  // namespace quellon::os
