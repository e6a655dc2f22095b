#include <windows.h>

#include "platform/os/kit_loader.h"
#include "platform/os/wide_win.h"

namespace quellon::os {
namespace {

bool IsFullPath(const std::string& path) {
    return path.size() > 2 && ((path[1] == ':' && (path[2] == '\\' || path[2] == '/')) ||
                               (path[0] == '\\' && path[1] == '\\'));
}

class WinSkinKit final : public CachingKitLoader {
protected:
    AttachResFn Load(const std::string& path) override {
        // Only a full path, and the libraries it needs are looked up beside it first.
        if (!IsFullPath(path)) return nullptr;
        HMODULE module =
            LoadLibraryExW(Widen(path).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        if (module == nullptr) return nullptr;
        const auto fn = reinterpret_cast<AttachResFn>(
            reinterpret_cast<void*>(GetProcAddress(module, "SkinH_AttachRes")));
        if (fn == nullptr) FreeLibrary(module);
        return fn;
    }
};

}  // namespace

std::unique_ptr<SkinKit> MakeSkinKitLoader() { return std::make_unique<WinSkinKit>(); }

}  // namespace quellon::os
