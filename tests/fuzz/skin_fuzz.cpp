// The skin block parser over any bytes: no crash, and what parses encodes and parses again
// to the same skin.
#include <cstdint>
#include <cstdlib>

#include "core/skins/skin_format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto skin = quellon::skins::ParseSkin({data, size});
    if (!skin) return 0;
    const auto block = quellon::skins::EncodeSkin(*skin, size + 64);
    if (!block) std::abort();
    const auto again = quellon::skins::ParseSkin(*block);
    if (!again || again->name != skin->name || again->colours != skin->colours ||
        again->styleSheet != skin->styleSheet)
        std::abort();
    return 0;
}
