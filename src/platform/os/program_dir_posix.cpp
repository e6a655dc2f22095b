#include <unistd.h>

#include <string>

#include "platform/os/os.h"

namespace quellon::os {
namespace {

class ExecutableDirectory final : public ProgramDirectory {
public:
    std::string Path() const override {
        std::string buffer(4096, '\0');
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size()) return ".";
        buffer.resize(static_cast<std::size_t>(n));
        const auto cut = buffer.rfind('/');
        if (cut == std::string::npos) return ".";
        buffer.resize(cut == 0 ? 1 : cut);
        return buffer;
    }
};

}  // namespace

std::unique_ptr<ProgramDirectory> MakeExecutableDirectory() {
    return std::make_unique<ExecutableDirectory>();
}

}  // namespace quellon::os
