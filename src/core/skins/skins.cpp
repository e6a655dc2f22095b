#include "core/skins/skins.h"

#include <vector>

#include "core/app/paths.h"

namespace quellon {

std::string EnsureSkinKitFile(const SkinPorts& ports) {
    const Locations where = FindLocations(ports.dir.Facts(), ports.dir.Rules());
    const std::string& path = where.kitPath;
    if (path.empty()) return path;
    // A file of any content counts: the user may have replaced or emptied it on purpose.
    if (ports.files.Exists(path)) return path;
    if (where.makeDataDir && !ports.dir.MakeDataDir()) return path;
    // Whole or not at all: a kit cut short by a full disk never carries the name.
    if (ports.files.CreateAtomically(path, ports.kitImage)) ports.files.SetHidden(path);
    return path;
}

void ActivateSkin(const SkinPorts& ports, int n) {
    const std::string kitPath = EnsureSkinKitFile(ports);
    std::vector<std::uint8_t> copy;
    if (n >= 1 && static_cast<std::size_t>(n) <= ports.skinTable.size()) {
        const Bytes block = ports.skinTable[static_cast<std::size_t>(n - 1)];
        copy.assign(block.begin(), block.end());
    }
    // The kit may write into its data, so it gets a private copy that lives only for the call.
    static constexpr char kEmptyText[] = "";
    ports.kit.AttachRes(kitPath, copy.empty() ? nullptr : copy.data(),
                        static_cast<int>(copy.size()), kEmptyText, 0, 0, 0);
}

}  // namespace quellon
