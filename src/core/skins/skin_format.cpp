/*
 * Writes and reads skin blocks. EncodeSkin lays down the 8-byte header, then NAME, COLR and QSS
 * sections, then a PAD section sized so the block comes out at exactly the length asked for.
 * ParseSkin walks the sections with bounds checks, requires each of the three known sections
 * exactly once, skips other tags, and requires the last section to end exactly at the block's end.
 * Colours travel as "role=#rrggbb" text lines, written by ColourText and read back by ParseColours
 * and ParseHexColour.
 */
#include "core/skins/skin_format.h"

#include <algorithm>
#include <string_view>

namespace quellon::skins {
namespace {

constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kSectionHeaderSize = 8;
// Caps the header's section count before the loop, so a forged count of up to 65535 cannot drive
// the walk.
constexpr std::size_t kMaxSections = 64;

// Little-endian: low byte first, so 0x0004 is written as 04 00.
void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

// Needs at least four bytes; ParseSkin guarantees this by checking the section header's room
// before calling it.
std::uint32_t GetU32(std::span<const std::uint8_t> b) {
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

void PutSection(std::vector<std::uint8_t>& out, std::string_view tag, std::string_view data) {
    out.insert(out.end(), tag.begin(), tag.end());
    PutU32(out, static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

// Emits six lower-case hex digits per colour, dropping any bits above 24, so 0x1A2B3C becomes
// "role=#1a2b3c\n". Every line ends in '\n', the last one too, which ParseColours requires. An
// empty palette yields empty text, and that parses back to no colours.
std::string ColourText(const Skin& skin) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text;
    for (const auto& [role, rgb] : skin.colours) {
        text += role;
        text += "=#";
        for (int shift = 20; shift >= 0; shift -= 4) text += kHex[(rgb >> shift) & 0xF];
        text += '\n';
    }
    return text;
}

std::optional<std::uint32_t> ParseHexColour(std::string_view s) {
    // A value must be exactly '#' plus six hex digits, so v never exceeds 0xFFFFFF.
    if (s.size() != 7 || s[0] != '#') return std::nullopt;
    std::uint32_t v = 0;
    for (char c : s.substr(1)) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        // Shifts earlier digits up one nibble: "#0a0b0c" builds 0x0, 0xA, 0xA0, … up to 0x0A0B0C.
        v = v << 4 | static_cast<std::uint32_t>(d);
    }
    return v;
}

bool ParseColours(std::string_view text, Skin& skin) {
    while (!text.empty()) {
        const auto nl = text.find('\n');
        // A last line without '\n' rejects the whole section, just as a "\r\n" line fails, because
        // its '\r' makes the value eight characters long.
        if (nl == std::string_view::npos) return false;
        const auto line = text.substr(0, nl);
        text.remove_prefix(nl + 1);
        const auto eq = line.find('=');
        // Splits at the first '=', so a role never contains one; an empty role is rejected.
        if (eq == 0 || eq == std::string_view::npos) return false;
        const auto rgb = ParseHexColour(line.substr(eq + 1));
        if (!rgb) return false;
        skin.colours.emplace_back(std::string(line.substr(0, eq)), *rgb);
    }
    return true;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> EncodeSkin(const Skin& skin, std::size_t length) {
    std::vector<std::uint8_t> out(std::begin(kMagic), std::end(kMagic));
    out.push_back(kVersionMajor);
    out.push_back(0);
    // The section count is always 4: NAME, COLR, QSS and PAD.
    PutU16(out, 4);
    PutSection(out, "NAME", skin.name);
    PutSection(out, "COLR", ColourText(skin));
    PutSection(out, "QSS ", skin.styleSheet);
    // The PAD section needs at least its 8-byte header: with 300 bytes so far, a length of 308
    // gives zero pad bytes and a length of 307 gives nullopt.
    if (out.size() + kSectionHeaderSize > length) return std::nullopt;
    // Pads with length minus size minus 8 zeros: 300 bytes so far and a length of 1000 give 692
    // zeros, and 1000 bytes in all.
    PutSection(out, "PAD ", std::string(length - out.size() - kSectionHeaderSize, '\0'));
    return out;
}

std::optional<Skin> ParseSkin(std::span<const std::uint8_t> block) {
    if (block.size() < kHeaderSize ||
        !std::equal(std::begin(kMagic), std::end(kMagic), block.begin()))
        return std::nullopt;
    // Only the major byte is checked; block[5], the minor version, is ignored.
    if (block[4] != kVersionMajor) return std::nullopt;
    const std::size_t count = block[6] | static_cast<std::size_t>(block[7]) << 8;
    if (count > kMaxSections) return std::nullopt;

    Skin skin;
    bool haveName = false, haveColours = false, haveStyle = false;
    std::size_t pos = kHeaderSize;
    for (std::size_t i = 0; i < count; ++i) {
        // pos never passes block.size(), so neither this subtraction nor the one below can wrap.
        if (block.size() - pos < kSectionHeaderSize) return std::nullopt;
        const std::string_view tag(reinterpret_cast<const char*>(block.data() + pos), 4);
        const std::size_t size = GetU32(block.subspan(pos + 4, 4));
        pos += kSectionHeaderSize;
        if (size > block.size() - pos) return std::nullopt;
        const std::string_view data(reinterpret_cast<const char*>(block.data() + pos), size);
        pos += size;
        if (tag == "NAME") {
            if (haveName) return std::nullopt;
            skin.name = data;
            haveName = true;
        } else if (tag == "COLR") {
            if (haveColours || !ParseColours(data, skin)) return std::nullopt;
            haveColours = true;
        } else if (tag == "QSS ") {
            if (haveStyle) return std::nullopt;
            skin.styleSheet = data;
            haveStyle = true;
        }
    }
    // Trailing bytes after the counted sections, or a missing required section, reject the block.
    // Colours that ParseColours already added are discarded along with it.
    if (pos != block.size() || !haveName || !haveColours || !haveStyle) return std::nullopt;
    return skin;
}

}  // namespace quellon::skins
