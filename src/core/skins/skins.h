#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/app/locations.h"
#include "core/app/ports.h"

namespace quellon {

inline constexpr std::string_view kSkinKitFileName = "SkinH_EL.dll";
inline constexpr int kStartSkin = 13;
// The kit image's fixed size; the build pads the kit library to it (and reads it from here).
inline constexpr std::size_t kKitImageBytes = 88576;

using Bytes = std::span<const std::uint8_t>;

// What the skin routines reach: the folders the kit file may live in, the kit, and the
// program's own read-only copies of the kit image and the 33 skins (skin n at index n - 1).
struct SkinPorts {
    const ProgramFolders& dir;
    FileSystem& files;
    SkinKit& kit;
    Bytes kitImage;
    std::span<const Bytes> skinTable;
};

// Writes the kit file from the program's copy when no file stands at its path, and returns that
// path: beside the program where the user may write there, else in the user's data folder;
// empty when there is nowhere.
std::string EnsureSkinKitFile(const SkinPorts& ports);

// Hands skin n (1 .. 33) to the kit; any other number calls the kit without data.
void ActivateSkin(const SkinPorts& ports, int n);

}  // namespace quellon
