#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/os/log.h"
#include "platform/os/remote.h"

namespace quellon::os {
namespace {

// A folder of this user's alone: made with no access for others, or found so; never through a
// link, and never one that another user could have made for us.
bool PrivateFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        QUELLON_LOG(Files, "cannot make " << path << ": " << std::strerror(errno));
        return false;
    }
    struct stat facts {};
    if (lstat(path.c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode) || facts.st_uid != geteuid() ||
        (facts.st_mode & 077) != 0) {
        QUELLON_LOG(Files, path << " is not a folder of this user's alone: no remote control");
        return false;
    }
    return true;
}

class LockClaim final : public RemoteClaim {
  public:
    explicit LockClaim(int fd) : fd_(fd) {}
    ~LockClaim() override { close(fd_); }

  private:
    int fd_;
};

}  // namespace

std::string RemoteName() {
    // $XDG_RUNTIME_DIR is this user's alone and goes with their last logout; without it, a
    // folder of this user's in /tmp.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder = runtime != nullptr && runtime[0] == '/'
                             ? std::string(runtime) + "/quellon"
                             : "/tmp/quellon-" + std::to_string(geteuid());
    if (!PrivateFolder(folder)) return {};
    return folder + "/remote";
}

std::unique_ptr<RemoteClaim> ClaimRemote(const std::string& name) {
    const std::string path = name + ".lock";
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
        QUELLON_LOG(Files, "cannot open " << path << ": " << std::strerror(errno));
        return nullptr;
    }
    // The kernel lets go of the lock when the process ends, killed or not.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return nullptr;
    }
    return std::make_unique<LockClaim>(fd);
}

}  // namespace quellon::os
