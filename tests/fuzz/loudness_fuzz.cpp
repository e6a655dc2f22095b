// The loudness cache and the settings file over any bytes: whatever is read back is a table of
// plausible measurements that survives being written and read again unchanged, and the choice
// to level always reads back as it was written, whatever else the settings file held.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/effects/loudness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    const quellon::LoudnessTable table = quellon::ParseLoudnessCache(file);
    for (const auto& [path, measured] : table) {
        if (path.empty() || measured.stamp.size < 0) std::abort();
        const double gain = quellon::LevellingGainDb(measured.loudness);
        if (!std::isfinite(gain) || gain > quellon::kLevelMaxBoostDb) std::abort();
    }
    const quellon::LoudnessTable again =
        quellon::ParseLoudnessCache(quellon::FormatLoudnessCache(table));
    for (const auto& [path, measured] : again) {
        const auto before = table.find(path);
        if (before == table.end() || before->second.stamp != measured.stamp) std::abort();
        // Two decimals are kept.
        if (std::abs(before->second.loudness.integrated - measured.loudness.integrated) > 0.006 &&
            before->second.loudness.integrated != measured.loudness.integrated)
            std::abort();
    }
    if (again.size() > table.size()) std::abort();
    for (const bool on : {false, true})
        if (quellon::LevellingChosen(quellon::WithLevelling(file, on)) != on) std::abort();
    return 0;
}
