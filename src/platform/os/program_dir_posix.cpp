#include <unistd.h>

#include <string>

#include "platform/os/log.h"
#include "platform/os/os.h"

namespace quellon::os {
namespace {

// Far beyond PATH_MAX, for a program started through a deep tree of folders.
constexpr std::size_t kMaxExecutablePath = 1 << 20;

class ExecutableDirectory final : public ProgramDirectory {
  public:
    const PathRules& Rules() const override { return kPosixPaths; }

    std::string Path() const override {
        // readlink() says nothing of a name it had to cut: ask again with more room until the
        // whole name fits. When it cannot be known, the answer is empty, never some other folder.
        for (std::size_t size = 4096; size <= kMaxExecutablePath; size *= 4) {
            std::string buffer(size, '\0');
            const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
            if (n <= 0) break;
            if (static_cast<std::size_t>(n) >= buffer.size()) continue;
            buffer.resize(static_cast<std::size_t>(n));
            const PathParts parts = SplitPath(buffer, kPosixPaths);
            if (!parts.hasFolder) break;
            return parts.folder.empty() ? std::string("/") : std::string(parts.folder);
        }
        QUELLON_LOG(Files, "the program's folder cannot be known");
        return {};
    }
};

}  // namespace

std::unique_ptr<ProgramDirectory> MakeExecutableDirectory() {
    return std::make_unique<ExecutableDirectory>();
}

}  // namespace quellon::os
