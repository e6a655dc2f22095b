// One loudness for every file the board plays: the rule that turns a file's measured loudness
// into the gain it is played at, the small file that remembers the measurements between runs,
// and the user's choice to level or not. No file and no thread here.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace quellon {

// The board's own clips are mastered to this; every other file is brought to it.
inline constexpr double kLevelTargetLufs = -18.0;
// A file brought up is stopped short of this true peak, so that levelling never clips.
inline constexpr double kLevelPeakCeilingDbtp = -1.0;
// A near-silent file is not blown up into its own noise.
inline constexpr double kLevelMaxBoostDb = 24.0;

// What one measurement found (EBU R128): integrated loudness and true peak; -infinity for a file
// that is silent throughout.
struct Loudness {
    double integrated = 0;  // LUFS
    double truePeak = 0;    // dBTP
    bool operator==(const Loudness&) const = default;
};

// Which file a measurement was made of: a file changed in place or replaced under the same name
// counts as another file. `modified` is the system's own count, only ever compared.
struct FileStamp {
    std::int64_t size = 0;
    std::int64_t modified = 0;
    bool operator==(const FileStamp&) const = default;
};

struct Measured {
    FileStamp stamp;
    Loudness loudness;
    bool operator==(const Measured&) const = default;
};

// Measurements by the file's full path.
using LoudnessTable = std::map<std::string, Measured>;

// The gain, in dB, that plays a file at the target: 0 while it is not measured (nullopt) or
// when it is silent; no more than keeps its true peak under the ceiling, and never more than
// kLevelMaxBoostDb up.
double LevellingGainDb(const std::optional<Loudness>& measured);
// The same as a factor on the samples.
double LevellingFactor(const std::optional<Loudness>& measured);

// The measurement of the file at `path` when it was made of that very file.
std::optional<Loudness> FindMeasured(const LoudnessTable& table, const std::string& path,
                                     const FileStamp& stamp);

// The cache file: a first line that names the format, then one line per file,
// "SIZE<TAB>MODIFIED<TAB>LUFS<TAB>DBTP<TAB>PATH". Lines that do not read as one are passed over
// (their files are measured again); of two lines for one path the later one holds.
LoudnessTable ParseLoudnessCache(std::string_view text);
// Paths that a line cannot hold (a line break in them) are left out.
std::string FormatLoudnessCache(const LoudnessTable& table);

// The user's settings file: "levelling=on" or "levelling=off"; on when the line is missing or
// says neither.
bool LevellingChosen(std::string_view settings);
// `settings` with the choice set, every other line kept as it was.
std::string WithLevelling(std::string_view settings, bool on);

}  // namespace quellon
