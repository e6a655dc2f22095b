#include <windows.h>

#include <string>

#include "platform/os/os.h"
#include "platform/os/wide_win.h"

namespace quellon::os {

namespace {

class ExecutableDirectory final : public ProgramDirectory {
public:
    std::string Path() const override {
        std::wstring buffer(MAX_PATH, L'\0');
        for (;;) {
            const DWORD n = GetModuleFileNameW(nullptr, buffer.data(),
                                               static_cast<DWORD>(buffer.size()));
            if (n == 0) return ".";
            if (n < buffer.size()) {
                buffer.resize(n);
                break;
            }
            buffer.resize(buffer.size() * 2);  // a long path: try again with more room
        }
        const auto cut = buffer.find_last_of(L"\\/");
        if (cut != std::wstring::npos) buffer.resize(cut);
        return Narrow(buffer);
    }
};

}  // namespace

std::unique_ptr<ProgramDirectory> MakeExecutableDirectory() {
    return std::make_unique<ExecutableDirectory>();
}

}  // namespace quellon::os
