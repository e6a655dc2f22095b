// The skin data format shared by the program's skin table and the skin kit.
//
//   ".SHE"                 4 bytes, the magic
//   version                1 byte major (1), 1 byte minor
//   section count          u16, little-endian
//   sections               4-byte tag, u32 little-endian length, that many bytes
//
// Tags: "NAME" the skin's name (UTF-8); "COLR" palette colours, one "role=#rrggbb" per line;
// "QSS " the style sheet (UTF-8); "PAD " zeros that bring a block to its fixed length.
// Unknown tags are skipped so that later versions can add sections.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quellon::skins {

inline constexpr std::uint8_t kMagic[4] = {'.', 'S', 'H', 'E'};
inline constexpr std::uint8_t kVersionMajor = 1;

struct Skin {
    std::string name;
    std::vector<std::pair<std::string, std::uint32_t>> colours;  // role, 0xRRGGBB
    std::string styleSheet;
};

// The block for `skin`, exactly `length` bytes long; nullopt when it does not fit.
std::optional<std::vector<std::uint8_t>> EncodeSkin(const Skin& skin, std::size_t length);

// nullopt for anything that is not a well-formed block.
std::optional<Skin> ParseSkin(std::span<const std::uint8_t> block);

}  // namespace quellon::skins
