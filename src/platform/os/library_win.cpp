#include <windows.h>

#include <algorithm>

#include "platform/os/kit_loader.h"
#include "platform/os/log.h"
#include "platform/os/wide_win.h"

namespace quellon::os {
namespace {

bool IsFullPath(const std::string& path) {
    return path.size() > 2 && ((path[1] == ':' && (path[2] == '\\' || path[2] == '/')) ||
                               (path[0] == '\\' && path[1] == '\\'));
}

// Opens the file, no link and no device, so that nobody may write, rename or delete it while
// the handle stays open, and checks that it holds exactly `image`; an invalid handle otherwise.
HANDLE OpenIfExactly(const std::wstring& path, std::span<const std::uint8_t> image) {
    const HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return file;
    BY_HANDLE_FILE_INFORMATION info;
    bool same =
        GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) &&
        (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
        info.nFileSizeHigh == 0 && info.nFileSizeLow == image.size();
    std::size_t at = 0;
    char buffer[65536];
    while (same && at < image.size()) {
        DWORD n = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &n, nullptr) || n == 0 ||
            at + n > image.size() ||
            !std::equal(buffer, buffer + n, image.begin() + static_cast<std::ptrdiff_t>(at),
                        [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }))
            same = false;
        else
            at += n;
    }
    if (same) return file;
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
}

class WinSkinKit final : public CachingKitLoader {
  public:
    using CachingKitLoader::CachingKitLoader;

  protected:
    AttachResFn Load(const std::string& path, std::span<const std::uint8_t> image) override {
        // Only a full path, and the libraries it needs are looked up beside it first.
        if (!IsFullPath(path)) return nullptr;
        const std::wstring wide = Widen(path);
        const HANDLE held = OpenIfExactly(wide, image);
        if (held == INVALID_HANDLE_VALUE) {
            QUELLON_LOG(Kit, path << " is not the program's own kit: no skin");
            return nullptr;
        }
        // The file cannot change while it is held open without write sharing: what loads is
        // what was checked.
        HMODULE module = LoadLibraryExW(wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
        const DWORD error = GetLastError();
        CloseHandle(held);
        if (module == nullptr) {
            QUELLON_LOG(Kit, "the kit does not load: error " << error);
            return nullptr;
        }
        const auto fn = reinterpret_cast<AttachResFn>(
            reinterpret_cast<void*>(GetProcAddress(module, "SkinH_AttachRes")));
        if (fn == nullptr) {
            QUELLON_LOG(Kit, "the kit has no SkinH_AttachRes");
            FreeLibrary(module);
        }
        return fn;
    }
};

}  // namespace

std::unique_ptr<SkinKit> MakeSkinKitLoader(std::span<const std::uint8_t> kitImage) {
    return std::make_unique<WinSkinKit>(kitImage);
}

}  // namespace quellon::os
