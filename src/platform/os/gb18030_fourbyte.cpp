/*
 * Converts between GB18030 four-byte sequences and code points through a linear index. The four
 * bytes are digits in mixed radix 10·126·10·10. Supplementary code points are a plain offset from
 * kSupplementaryStart. Other code points are looked up in a table of runs, in both directions.
 */
#include "platform/os/gb18030_fourbyte.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

namespace quellon::os {
namespace {

// Sorted by code point.
struct Run {
    // A run maps `length` consecutive linear indices, starting at `linear`, onto consecutive code
    // points starting at `first`.
    std::uint32_t linear;
    char32_t first;
    std::uint32_t length;
};

constexpr Run kBmpRuns[] = {
#include "platform/os/gb18030_ranges.inc"
};

// Linear index of 0x90 0x30 0x81 0x30, where U+10000 begins.
constexpr std::uint32_t kSupplementaryStart = 189000;

}  // namespace

std::optional<char32_t> DecodeFourByte(std::string_view b) {
    if (b.size() != 4) return std::nullopt;
    const auto u = [&](int i) {
        return static_cast<unsigned char>(b[static_cast<std::size_t>(i)]);
    };
    // Bytes one and three lie in 0x81–0xFE (126 values), and bytes two and four in 0x30–0x39 (10
    // values).
    if (u(0) < 0x81 || u(0) > 0xFE || u(1) < 0x30 || u(1) > 0x39 || u(2) < 0x81 || u(2) > 0xFE ||
        u(3) < 0x30 || u(3) > 0x39)
        return std::nullopt;
    // Example: 0x90 0x30 0x81 0x30 gives ((15·10+0)·126+0)·10+0 = 189000, which is
    // kSupplementaryStart.
    const std::uint32_t linear =
        (((u(0) - 0x81u) * 10 + (u(1) - 0x30u)) * 126 + (u(2) - 0x81u)) * 10 + (u(3) - 0x30u);
    if (linear >= kSupplementaryStart) {
        const char32_t cp = 0x10000 + (linear - kSupplementaryStart);
        // The largest index, from 0xFE 0x39 0xFE 0x39, is 1587599. That reaches past U+10FFFF, so
        // such indices are refused.
        return cp <= 0x10FFFF ? std::optional<char32_t>(cp) : std::nullopt;
    }
    // The runs follow code point order; a few (moved by the 2005 edition) break linear order,
    // so every run is looked at. There are about two hundred.
    for (const Run& r : kBmpRuns) {
        // The test subtracts only after checking linear >= r.linear, so the unsigned arithmetic
        // cannot wrap.
        if (linear >= r.linear && linear - r.linear < r.length)
            return static_cast<char32_t>(r.first + (linear - r.linear));
    }
    return std::nullopt;
}

std::optional<std::array<char, 4>> EncodeFourByte(char32_t cp) {
    std::uint32_t linear;
    if (cp >= 0x10000 && cp <= 0x10FFFF) {
        linear = kSupplementaryStart + (cp - 0x10000);
    } else {
        // The search relies on the table being sorted by `first`. It finds the last run starting
        // at or below `cp`.
        const auto run = std::upper_bound(std::begin(kBmpRuns), std::end(kBmpRuns), cp,
                                          [](char32_t v, const Run& r) { return v < r.first; });
        if (run == std::begin(kBmpRuns)) return std::nullopt;
        const Run& r = *std::prev(run);
        // A code point that falls in the gap after that run's end belongs to no run.
        if (cp - r.first >= r.length) return std::nullopt;
        linear = r.linear + (cp - r.first);
    }
    std::array<char, 4> out{};
    // Peels the digits off least significant first, the inverse of the decoding. Example: 189000
    // gives 0x30, 0x81, 0x30 and then 0x81+15 = 0x90.
    out[3] = static_cast<char>(0x30 + linear % 10);
    linear /= 10;
    out[2] = static_cast<char>(0x81 + linear % 126);
    linear /= 126;
    out[1] = static_cast<char>(0x30 + linear % 10);
    out[0] = static_cast<char>(0x81 + linear / 10);
    return out;
}

}  // namespace quellon::os
