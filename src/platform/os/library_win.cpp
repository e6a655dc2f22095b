#include <windows.h>

#include <map>
#include <string>

#include "platform/os/os.h"
#include "platform/os/wide_win.h"

namespace quellon::os {
namespace {

// The kit's one export, stdcall on 32-bit Windows (the same as the default on 64-bit).
using AttachResFn = int(WINAPI*)(std::uint8_t*, int, const char*, int, int, int);

bool IsFullPath(const std::string& path) {
    return path.size() > 2 && ((path[1] == ':' && (path[2] == '\\' || path[2] == '/')) ||
                               (path[0] == '\\' && path[1] == '\\'));
}

class WinSkinKit final : public SkinKit {
public:
    std::optional<int> AttachRes(const std::string& libraryPath, std::uint8_t* data, int length,
                                 const char* text, int a, int b, int c) override {
        const AttachResFn fn = Resolve(libraryPath);
        if (fn == nullptr) return std::nullopt;
        return fn(data, length, text, a, b, c);
    }

private:
    AttachResFn Resolve(const std::string& path) {
        if (const auto it = loaded_.find(path); it != loaded_.end()) return it->second;
        // Only a full path is loaded, and the libraries it needs are looked up beside it
        // first; the library stays loaded for the life of the process.
        HMODULE module = IsFullPath(path) ? LoadLibraryExW(Widen(path).c_str(), nullptr,
                                                           LOAD_WITH_ALTERED_SEARCH_PATH)
                                          : nullptr;
        AttachResFn fn = nullptr;
        if (module != nullptr) {
            fn = reinterpret_cast<AttachResFn>(
                reinterpret_cast<void*>(GetProcAddress(module, "SkinH_AttachRes")));
            if (fn == nullptr) FreeLibrary(module);
        }
        loaded_[path] = fn;
        return fn;
    }

    std::map<std::string, AttachResFn> loaded_;
};

}  // namespace

std::unique_ptr<SkinKit> MakeSkinKitLoader() { return std::make_unique<WinSkinKit>(); }

}  // namespace quellon::os
