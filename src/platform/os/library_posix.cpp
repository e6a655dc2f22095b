#include <dlfcn.h>

#include "platform/os/kit_loader.h"

namespace quellon::os {
namespace {

class PosixSkinKit final : public CachingKitLoader {
protected:
    AttachResFn Load(const std::string& path) override {
        // Only a path with a slash: dlopen would look a bare name up on the search path.
        if (path.find('/') == std::string::npos) return nullptr;
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) return nullptr;
        const auto fn = reinterpret_cast<AttachResFn>(dlsym(handle, "SkinH_AttachRes"));
        if (fn == nullptr) dlclose(handle);
        return fn;
    }
};

}  // namespace

std::unique_ptr<SkinKit> MakeSkinKitLoader() { return std::make_unique<PosixSkinKit>(); }

}  // namespace quellon::os
