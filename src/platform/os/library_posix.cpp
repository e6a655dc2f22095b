/*
 * Loads the skin kit on POSIX systems, taking its code from the image embedded in the program. A
 * library at the given path is accepted only if its bytes equal that image exactly. The image
 * itself is then written to a memory file and opened through /proc/self/fd, and its
 * SkinH_AttachRes export is looked up. CachingKitLoader calls Load once per path and keeps the
 * result, a failure included.
 */
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/os/kit_loader.h"
#include "platform/os/log.h"

namespace quellon::os {
namespace {

// True when the file at `path`, itself no link and no pipe, holds exactly `image`.
bool HoldsExactly(const std::string& path, std::span<const std::uint8_t> image) {
    // O_NOFOLLOW refuses a path whose last part is a link, and O_NONBLOCK keeps the open from
    // waiting on a FIFO.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // The size is checked first, so a file of any other length is never read.
    bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                static_cast<std::uint64_t>(st.st_size) == image.size();
    std::size_t at = 0;
    char buffer[65536];
    while (same && at < image.size()) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // Reading stops at end of file or on an error. It also stops if the file yields more bytes
        // than the image or any byte differs.
        if (n <= 0 || at + static_cast<std::size_t>(n) > image.size() ||
            !std::equal(buffer, buffer + n, image.begin() + static_cast<std::ptrdiff_t>(at),
                        [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }))
            same = false;
        else
            at += static_cast<std::size_t>(n);
    }
    close(fd);
    return same;
}

// Loads `image` from memory: whatever happens to the file afterwards, these are the bytes
// that run.
void* LoadFromMemory(std::span<const std::uint8_t> image) {
    // The name only labels the memory file. MFD_CLOEXEC keeps the descriptor out of child
    // processes.
    const int fd = memfd_create("SkinH_EL.dll", MFD_CLOEXEC);
    if (fd < 0) return nullptr;
    bool ok = true;
    for (std::size_t at = 0; ok && at < image.size();) {
        const ssize_t n = write(fd, image.data() + at, image.size() - at);
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) at += static_cast<std::size_t>(n);
    }
    void* handle = nullptr;
    // RTLD_NOW resolves every symbol here, so an unresolvable kit fails now and not at a later
    // call.
    if (ok) handle = dlopen(("/proc/self/fd/" + std::to_string(fd)).c_str(), RTLD_NOW | RTLD_LOCAL);
    close(fd);  // the mapping keeps what it needs
    return handle;
}

class PosixSkinKit final : public CachingKitLoader {
  public:
    using CachingKitLoader::CachingKitLoader;

  protected:
    AttachResFn Load(const std::string& path, std::span<const std::uint8_t> image) override {
        // Only a full path: dlopen would look a bare name up on the search path.
        if (path.empty() || path.front() != '/') return nullptr;
        if (!HoldsExactly(path, image)) {
            QUELLON_LOG(Kit, path << " is not the program's own kit: no skin");
            return nullptr;
        }
        void* handle = LoadFromMemory(image);
        if (handle == nullptr) {
            // dlerror is empty when the failure came before dlopen, in memfd_create or write, so
            // errno is reported instead.
            const char* why = dlerror();
            QUELLON_LOG(Kit, "the kit does not load: " << (why ? why : std::strerror(errno)));
            return nullptr;
        }
        const auto fn = reinterpret_cast<AttachResFn>(dlsym(handle, "SkinH_AttachRes"));
        if (fn == nullptr) {
            QUELLON_LOG(Kit, "the kit has no SkinH_AttachRes");
            // A handle without the export is closed. A handle that has it is never closed, since
            // the skin it installs may call back into it.
            dlclose(handle);
        }
        return fn;
    }
};

}  // namespace

// The span only views the image, so the caller's bytes must outlive the loader.
std::unique_ptr<SkinKit> MakeSkinKitLoader(std::span<const std::uint8_t> kitImage) {
    return std::make_unique<PosixSkinKit>(kitImage);
}

}  // namespace quellon::os
