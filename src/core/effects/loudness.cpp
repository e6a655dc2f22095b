/*
 * Turns measured loudness into a playback gain, and reads and writes two texts without touching
 * files: the loudness cache and the settings file's levelling line. Cache rows are keyed by full
 * path and checked against a size-and-time stamp. The cache is written with two decimals, so a
 * value read back may differ from the measured one past the second decimal.
 */
#include "core/effects/loudness.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

namespace quellon {
namespace {

// The first line must equal this exactly. Any other first line makes the whole text be ignored, so
// a changed format needs a changed header.
constexpr std::string_view kCacheHeader = "quellon loudness 1";
constexpr std::string_view kLevellingKey = "levelling=";
// Anything outside is no measurement of ours: the file was garbled.
constexpr double kLowest = -200;
constexpr double kHighest = 30;

// -infinity, what a silent file measures, passes; NaN and +infinity never do.
bool Plausible(double value) {
    return value == -INFINITY || (std::isfinite(value) && value >= kLowest && value <= kHighest);
}

template <typename Number>
std::optional<Number> NumberOf(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Empty text, trailing bytes ("12x") or an out-of-range number all give nullopt, so a
    // half-written row is passed over.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return {};
    return value;
}

// Splits off count-1 tab-ended fields and keeps the rest whole. With count 5, "1\t2\t3\t4\ta\tb"
// gives the path "a\tb". Too few tabs give an empty vector.
std::vector<std::string_view> Fields(std::string_view line, std::size_t count) {
    std::vector<std::string_view> fields;
    // The path is last, and whole: tabs in it stay in it.
    while (fields.size() + 1 < count) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) return {};
        fields.push_back(line.substr(0, tab));
        line.remove_prefix(tab + 1);
    }
    fields.push_back(line);
    return fields;
}

void AppendNumber(std::string& out, double value) {
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
    // On failure nothing is appended and the field stays empty.
    out.append(buffer, error == std::errc() ? end : buffer);
}

template <typename Each>
void ForEachLine(std::string_view text, Each each) {
    // A last line without '\n' is still handed over. A trailing '\n' adds no empty line, because
    // the loop stops on empty text.
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        each(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
}

}  // namespace

double LevellingGainDb(const std::optional<Loudness>& measured) {
    if (!measured || !std::isfinite(measured->integrated)) return 0;
    // Example: integrated -30 LUFS with peak -8 dBTP. The target asks for +12 dB, which is under
    // the 24 dB cap, but the ceiling allows only -1 - (-8) = 7, so the gain is 7. A
    // louder-than-target file gets a negative gain and skips the peak rule.
    double gain = std::min(kLevelTargetLufs - measured->integrated, kLevelMaxBoostDb);
    if (std::isfinite(measured->truePeak) && gain > 0)
        gain = std::max(0.0, std::min(gain, kLevelPeakCeilingDbtp - measured->truePeak));
    return gain;
}

double LevellingFactor(const std::optional<Loudness>& measured) {
    // dB to amplitude: 0 dB gives 1, +20 dB gives 10.
    return std::pow(10.0, LevellingGainDb(measured) / 20.0);
}

std::optional<Loudness> FindMeasured(const LoudnessTable& table, const std::string& path,
                                     const FileStamp& stamp) {
    const auto found = table.find(path);
    // A stale stamp counts as unmeasured, so a changed file is measured again.
    if (found == table.end() || found->second.stamp != stamp) return {};
    return found->second.loudness;
}

LoudnessTable ParseLoudnessCache(std::string_view text) {
    LoudnessTable table;
    bool first = true;
    bool ours = false;
    ForEachLine(text, [&](std::string_view line) {
        // exchange hands back the old flag and clears it, so only the very first line is checked
        // as the header.
        if (std::exchange(first, false)) {
            ours = line == kCacheHeader;
            return;
        }
        if (!ours) return;
        const std::vector<std::string_view> fields = Fields(line, 5);
        // Rows without a path are skipped.
        if (fields.empty() || fields[4].empty()) return;
        const auto size = NumberOf<std::int64_t>(fields[0]);
        const auto modified = NumberOf<std::int64_t>(fields[1]);
        const auto integrated = NumberOf<double>(fields[2]);
        const auto peak = NumberOf<double>(fields[3]);
        // A negative size is rejected; modified may hold any value, since it is only compared.
        if (!size || *size < 0 || !modified || !integrated || !peak || !Plausible(*integrated) ||
            !Plausible(*peak))
            return;
        // Assigning through operator[] lets a later row for one path overwrite an earlier one.
        table[std::string(fields[4])] = {{*size, *modified}, {*integrated, *peak}};
    });
    return table;
}

std::string FormatLoudnessCache(const LoudnessTable& table) {
    std::string out(kCacheHeader);
    out += '\n';
    for (const auto& [path, measured] : table) {
        // Such a path could not be read back as one row, so it is left out and measured again next
        // run.
        if (path.empty() || path.find_first_of("\r\n") != std::string::npos) continue;
        out += std::to_string(measured.stamp.size) + '\t' +
               std::to_string(measured.stamp.modified) + '\t';
        AppendNumber(out, measured.loudness.integrated);
        out += '\t';
        AppendNumber(out, measured.loudness.truePeak);
        out += '\t' + path + '\n';
    }
    return out;
}

bool LevellingChosen(std::string_view settings) {
    // Starts on. The last line that is exactly on or off wins; any other spelling, such as one
    // with spaces, is ignored.
    bool on = true;
    ForEachLine(settings, [&](std::string_view line) {
        if (line == "levelling=off") on = false;
        if (line == "levelling=on") on = true;
    });
    return on;
}

std::string WithLevelling(std::string_view settings, bool on) {
    std::string out;
    bool written = false;
    const std::string choice = std::string(kLevellingKey) + (on ? "on" : "off");
    ForEachLine(settings, [&](std::string_view line) {
        // Any line starting with the key counts, even one that says neither on nor off. The first
        // one is replaced by the choice and any later ones are dropped.
        if (line.starts_with(kLevellingKey)) {
            if (std::exchange(written, true)) return;
            out += choice;
        } else {
            out += line;
        }
        // Every kept line gets '\n', so CR LF ends become LF and a missing final end is added.
        out += '\n';
    });
    if (!written) out += choice + '\n';
    return out;
}

}  // namespace quellon
