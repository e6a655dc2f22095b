// Read-only data carried inside the executable, generated at build time.
#pragma once

#include <span>

#include "core/skins/skins.h"

namespace quellon::assets {

// The skin kit library, stripped and padded to its fixed size.
Bytes KitImage();

// The 33 skin blocks; skin n at index n - 1.
std::span<const Bytes> SkinTable();

}  // namespace quellon::assets
