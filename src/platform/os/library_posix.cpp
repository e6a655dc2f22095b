#include <dlfcn.h>

#include <map>
#include <string>

#include "platform/os/os.h"

namespace quellon::os {
namespace {

using AttachResFn = int (*)(std::uint8_t*, int, const char*, int, int, int);

class PosixSkinKit final : public SkinKit {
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
        // A path with a slash is opened as it stands; the search path is never consulted.
        // The library stays loaded for the life of the process: the look it installed may
        // still call into it.
        void* handle = path.find('/') == std::string::npos
                           ? nullptr
                           : dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        AttachResFn fn = nullptr;
        if (handle != nullptr) {
            fn = reinterpret_cast<AttachResFn>(dlsym(handle, "SkinH_AttachRes"));
            if (fn == nullptr) dlclose(handle);
        }
        loaded_[path] = fn;
        return fn;
    }

    std::map<std::string, AttachResFn> loaded_;
};

}  // namespace

std::unique_ptr<SkinKit> MakeSkinKitLoader() { return std::make_unique<PosixSkinKit>(); }

}  // namespace quellon::os
