#include <windows.h>

#include <string>

#include "platform/os/log.h"
#include "platform/os/os.h"
#include "platform/os/wide_win.h"

namespace quellon::os {

namespace {

class ExecutableDirectory final : public ProgramDirectory {
  public:
    const PathRules& Rules() const override { return kWindowsPaths; }

    std::string Path() const override {
        // Windows paths end at 32,767 characters; when the name cannot be had, the answer is
        // empty, never some other folder.
        for (std::size_t size = MAX_PATH; size <= 65536; size *= 2) {
            std::wstring buffer(size, L'\0');
            const DWORD n =
                GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
            if (n == 0) break;
            if (n >= buffer.size()) continue;  // cut short: again with more room
            buffer.resize(n);
            const std::string path = Narrow(buffer);
            // "C:" for a program at a drive's root: the directory is written without its
            // trailing separator.
            const PathParts parts = SplitPath(path, kWindowsPaths);
            if (!parts.hasFolder) break;
            return std::string(parts.folder);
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
