// The last steps every clip takes: no step at its ends, one loudness, a true peak under the
// ceiling, and MP3, checked by decoding it again.
#pragma once

#include <string>

#include "dsp.h"

namespace soundgen {

inline constexpr double kTargetLufs = -18.0;
inline constexpr double kCeilingDbtp = -1.0;

struct Loudness {
    double lufs = -70;
    double truePeakDb = -70;
};

Loudness Measure(const Stereo& x);

// Edges faded, DC removed, the level set to kTargetLufs with the true peak limited below
// kCeilingDbtp, then encoded; the MP3 is decoded and measured again until it holds.
struct Mastered {
    std::string mp3;
    Loudness loudness;  // of the decoded MP3
    double seconds = 0;
};
Mastered Master(Stereo x);

// The decoded MP3, at 44.1 kHz.
Stereo DecodeMp3(const std::string& bytes);

}  // namespace soundgen
