// What the per-OS kit loaders share: the export's type and a cache of what each path gave.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "platform/os/os.h"

namespace quellon::os {

// The kit's one export, stdcall on 32-bit Windows (the same as the default elsewhere).
#if defined(_WIN32)
#define QUELLON_KIT_CALL __stdcall
#else
#define QUELLON_KIT_CALL
#endif
using AttachResFn = int(QUELLON_KIT_CALL*)(std::uint8_t*, int, const char*, int, int, int);

class CachingKitLoader : public SkinKit {
  public:
    explicit CachingKitLoader(std::span<const std::uint8_t> image) : image_(image) {}

    std::optional<int> AttachRes(const std::string& libraryPath, std::uint8_t* data, int length,
                                 const char* text, int a, int b, int c) final {
        auto it = loaded_.find(libraryPath);
        if (it == loaded_.end()) it = loaded_.emplace(libraryPath, Load(libraryPath, image_)).first;
        if (it->second == nullptr) return std::nullopt;
        return it->second(data, length, text, a, b, c);
    }

  protected:
    // The export of the library at this full path, or nullptr. The file must be a regular file
    // (no link) whose bytes are the program's own kit image, and what is loaded is those very
    // bytes: a library copied or linked into the kit's place never runs. A library that loads
    // stays loaded for the life of the process, since the look it installed may call into it.
    virtual AttachResFn Load(const std::string& fullPath, std::span<const std::uint8_t> image) = 0;

  private:
    std::span<const std::uint8_t> image_;
    std::map<std::string, AttachResFn> loaded_;
};

}  // namespace quellon::os
