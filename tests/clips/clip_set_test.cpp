// The default clips as the board meets them: every button's clip is in the set, opens through
// the board's own clip opener, sounds, lasts as long as its kind allows, is as loud as every
// other (EBU R128, measured by libebur128) and unlike every other; the spoken ones speak, and
// stand clearly over what the generator plays under them.
#include <ebur128.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <numeric>
#include <string>
#include <variant>

#include "core/ui/layout.h"
#include "master.h"
#include "platform/audio/clip.h"
#include "recipes.h"

namespace {

namespace fs = std::filesystem;
using soundgen::Stereo;

constexpr int kRate = 44100;

fs::path SetFolder() { return fs::path(QUELLON_CLIP_SET_DIR); }

std::string PathOf(const std::string& clip) {
    return (SetFolder() / fs::path(std::u8string(clip.begin(), clip.end()))).string();
}

// Decoded by the board's own opener, as a voice would hear it.
Stereo Decode(const std::string& clip) {
    Stereo x;
    auto stream = quellon::audio::OpenClip(PathOf(clip), kRate);
    if (!stream) return x;
    std::vector<std::int16_t> block(4096);
    while (std::size_t n = stream->Read(block)) {
        for (std::size_t i = 0; i + 1 < n; i += 2) {
            x.l.push_back(block[i] / 32768.0f);
            x.r.push_back(block[i + 1] / 32768.0f);
        }
    }
    return x;
}

std::vector<std::string> ButtonClips() {
    std::vector<std::string> clips;
    for (const auto& c : quellon::ui::Controls())
        if (quellon::ui::IsEffectButton(c)) clips.push_back(quellon::ui::ClipFileName(c));
    return clips;
}

const soundgen::Recipe& RecipeOf(const std::string& clip) {
    static const std::vector<soundgen::Recipe> recipes = soundgen::AllRecipes();
    for (const auto& r : recipes)
        if (r.clip == clip) return r;
    throw std::runtime_error("no recipe for " + clip);
}

// Decoded once for every test of this file.
const std::map<std::string, Stereo>& Set() {
    static const std::map<std::string, Stereo> set = [] {
        std::map<std::string, Stereo> m;
        for (const std::string& clip : ButtonClips()) m[clip] = Decode(clip);
        return m;
    }();
    return set;
}

TEST(ClipSet, EveryButtonsClipOpensSoundsAndLastsAsItsKindAllows) {
    for (const std::string& clip : ButtonClips()) {
        const Stereo& x = Set().at(clip);
        ASSERT_GT(x.size(), 0u) << clip << " does not open or holds no sound";
        const double seconds = static_cast<double>(x.size()) / kRate;
        EXPECT_GE(seconds, 0.5) << clip;
        EXPECT_LE(seconds, soundgen::MaxSeconds(RecipeOf(clip).length)) << clip;
        EXPECT_GT(soundgen::Peak(x.l), 0.05) << clip << " is silent";
    }
}

TEST(ClipSet, EveryClipIsAtOneLoudnessUnderTheCeiling) {
    for (const std::string& clip : ButtonClips()) {
        const soundgen::Loudness m = soundgen::Measure(Set().at(clip));
        EXPECT_NEAR(m.lufs, soundgen::kTargetLufs, 1.0) << clip;
        EXPECT_LE(m.truePeakDb, soundgen::kCeilingDbtp) << clip;
    }
}

// A clip comes in and goes out: over the first and the last tenth of a millisecond in which it
// sounds (above -60 dBFS) it stays 12 dB under its peak. A clip cut off mid-sound fails, whatever
// silence stands around it; a sharp sound (a lip's pop) that rises over a few samples does not.
struct Ends {
    bool softStart;
    bool softEnd;
};

Ends EndsOf(const soundgen::Mono& x) {
    const double peak = soundgen::Peak(x);
    const auto loud = [](float v) { return std::fabs(v) > 1e-3f; };
    const auto first = std::find_if(x.begin(), x.end(), loud);
    const auto last = std::find_if(x.rbegin(), x.rend(), loud);
    if (first == x.end()) return {true, true};
    const std::ptrdiff_t span = kRate / 10000;
    const auto under = [&](auto from, auto to) {
        return std::all_of(from, to, [&](float v) { return std::fabs(v) <= peak / 4; });
    };
    return {under(first, first + std::min(span, std::distance(first, x.end()))),
            under(last, last + std::min(span, std::distance(last, x.rend())))};
}

TEST(ClipSet, NoClipStartsOrEndsWithAStep) {
    for (const std::string& clip : ButtonClips()) {
        const Stereo& x = Set().at(clip);
        const Ends l = EndsOf(x.l), r = EndsOf(x.r);
        EXPECT_TRUE(l.softStart && r.softStart) << clip << " starts with a step";
        EXPECT_TRUE(l.softEnd && r.softEnd) << clip << " ends with a step";
    }
}

TEST(ClipSet, AStepIsToldFromAFade) {
    // The check itself: a tone cut on and off at its crest, with silence around it, is a step
    // both ways; the same tone faded in and out is not.
    soundgen::Mono cut(kRate / 10, 0.0f);
    soundgen::Mono tone = soundgen::Tone(soundgen::Wave::Sine, 440, 0.5, 0.25);
    soundgen::Mix(cut, tone, 0.1);
    cut.resize(cut.size() + kRate / 10);
    EXPECT_FALSE(EndsOf(cut).softStart);
    EXPECT_FALSE(EndsOf(cut).softEnd);
    soundgen::FadeIn(tone, 0.003);
    soundgen::FadeOut(tone, 0.03);
    soundgen::Mono faded(kRate / 10, 0.0f);
    soundgen::Mix(faded, tone, 0.1);
    EXPECT_TRUE(EndsOf(faded).softStart);
    EXPECT_TRUE(EndsOf(faded).softEnd);
}

// What a clip sounds like: its loudness in 48 bands (sixth-octaves from 60 Hz) over 8 stretches
// of its length, in dB under its own mean.
std::vector<double> Fingerprint(const Stereo& x) {
    const soundgen::Mono mono = soundgen::ToMono(x);
    constexpr std::size_t kN = 4096, kBands = 48, kStretches = 8, kLooks = 6;
    std::vector<double> print(kBands * kStretches, 0.0);
    for (std::size_t t = 0; t < kStretches * kLooks; ++t) {
        const std::size_t centre = mono.size() * (2 * t + 1) / (2 * kStretches * kLooks);
        const std::vector<double> power = soundgen::PowerSpectrum(mono, centre, kN);
        for (std::size_t b = 0; b < kBands; ++b) {
            const double f0 = 60 * std::pow(2.0, static_cast<double>(b) / 6);
            const double f1 = 60 * std::pow(2.0, static_cast<double>(b + 1) / 6);
            const auto k0 = static_cast<std::size_t>(f0 * kN / kRate);
            const auto k1 = std::max(k0 + 1, static_cast<std::size_t>(f1 * kN / kRate));
            for (std::size_t k = k0; k < k1 && k < power.size(); ++k)
                print[(t / kLooks) * kBands + b] += power[k];
        }
    }
    for (double& v : print) v = 10 * std::log10(v + 1e-9);
    const double top = *std::max_element(print.begin(), print.end());
    for (double& v : print) v = std::max(v, top - 70);
    return print;
}

double Correlation(std::vector<double> a, std::vector<double> b) {
    auto centre = [](std::vector<double>& v) {
        const double mean =
            std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
        for (double& x : v) x -= mean;
    };
    centre(a);
    centre(b);
    const double ab = std::inner_product(a.begin(), a.end(), b.begin(), 0.0);
    const double aa = std::inner_product(a.begin(), a.end(), a.begin(), 0.0);
    const double bb = std::inner_product(b.begin(), b.end(), b.begin(), 0.0);
    return ab / std::sqrt(aa * bb + 1e-12);
}

TEST(ClipSet, NoTwoClipsAreAlike) {
    constexpr double kAlike = 0.9;
    const std::vector<std::string> clips = ButtonClips();
    std::vector<std::vector<double>> prints;
    for (const std::string& clip : clips) prints.push_back(Fingerprint(Set().at(clip)));
    // What every clip shares (the fall of loudness with pitch) is taken out: what is left tells
    // one clip from another.
    std::vector<double> shared(prints.front().size(), 0.0);
    for (const auto& p : prints)
        for (std::size_t i = 0; i < p.size(); ++i)
            shared[i] += p[i] / static_cast<double>(prints.size());
    for (auto& p : prints)
        for (std::size_t i = 0; i < p.size(); ++i) p[i] -= shared[i];
    std::vector<std::pair<double, std::string>> pairs;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        for (std::size_t j = i + 1; j < clips.size(); ++j) {
            const double c = Correlation(prints[i], prints[j]);
            EXPECT_LT(c, kAlike) << clips[i] << " and " << clips[j] << " sound alike";
            pairs.emplace_back(c, clips[i] + " / " + clips[j]);
        }
    }
    std::sort(pairs.rbegin(), pairs.rend());
    for (std::size_t k = 0; k < 5 && k < pairs.size(); ++k)
        std::printf("close: %s (%.3f)\n", pairs[k].second.c_str(), pairs[k].first);
}

// Syllables of speech: rises and falls of loudness (100 Hz to 2.5 kHz, over 50 ms) of 3 dB or
// more, no more than 25 dB under the loudest, each with a clear pitch (60 to 500 Hz).
struct Speech {
    int syllables = 0;
    double pitchSpanSemitones = 0;  // between the 10th and 90th percentile of voiced frames
};

Speech Listen(const Stereo& x) {
    soundgen::Mono mono = soundgen::ToMono(x);
    soundgen::HighPass(mono, 100);
    soundgen::LowPass(mono, 2500);
    const std::size_t frame = kRate * 4 / 100, hop = kRate / 100;
    std::vector<double> level;
    std::vector<bool> voiced;
    std::vector<double> pitches;
    for (std::size_t at = 0; at + frame < mono.size(); at += hop) {
        double e = 0;
        for (std::size_t i = at; i < at + frame; ++i) e += static_cast<double>(mono[i]) * mono[i];
        double best = 0;
        std::size_t lag = 1;
        for (std::size_t l = kRate / 500; l <= kRate / 60; ++l) {
            double c = 0, m = 0, n = 0;
            for (std::size_t i = at; i + l < at + frame; ++i) {
                c += static_cast<double>(mono[i]) * mono[i + l];
                m += static_cast<double>(mono[i]) * mono[i];
                n += static_cast<double>(mono[i + l]) * mono[i + l];
            }
            const double r = c / std::sqrt(m * n + 1e-12);
            if (r > best) best = r, lag = l;
        }
        level.push_back(10 * std::log10(e / frame + 1e-12));
        voiced.push_back(best > 0.6);
        if (best > 0.6) pitches.push_back(static_cast<double>(kRate) / static_cast<double>(lag));
    }
    std::vector<double> smooth(level.size());
    for (std::size_t i = 0; i < level.size(); ++i) {
        double sum = 0;
        int n = 0;
        for (std::size_t j = i >= 2 ? i - 2 : 0; j <= std::min(level.size() - 1, i + 2); ++j)
            sum += level[j], ++n;
        smooth[i] = sum / n;
    }
    Speech s;
    if (smooth.empty()) return s;
    const double floor = *std::max_element(smooth.begin(), smooth.end()) - 25;
    // A syllable: the level rises 3 dB from its lowest since the last syllable and falls 3 dB
    // from its highest after that, with a clear pitch somewhere on the way.
    double low = floor, high = floor;
    bool pitched = false;
    for (std::size_t i = 0; i < smooth.size(); ++i) {
        const double v = std::max(smooth[i], floor);
        if (v < low) low = high = v, pitched = false;
        high = std::max(high, v);
        pitched = pitched || (voiced[i] && v > floor);
        if (high - low >= 3 && high - v >= 3) {
            if (pitched) ++s.syllables;
            low = high = v;
            pitched = false;
        }
    }
    if (high - low >= 3 && pitched) ++s.syllables;
    if (pitches.size() > 10) {
        std::sort(pitches.begin(), pitches.end());
        const double lo = pitches[pitches.size() / 10], hi = pitches[pitches.size() * 9 / 10];
        s.pitchSpanSemitones = 12 * std::log2(hi / lo);
    }
    return s;
}

TEST(ClipSet, SpokenClipsSpeakTheirSyllables) {
    struct Row {
        const char* clip;
        int syllables;  // of the words, and of any beep before them
    } rows[] = {
        {"做人要厚道点.mp3", 6}, {"保镖出来.mp3", 4},        {"跪下.mp3", 2},
        {"你到底是谁.mp3", 5},   {"该缴话费了.mp3", 1 + 5},  {"版权.mp3", 8},
        {"英文正数.mp3", 11},    {"精神病热线.mp3", 2 + 10},
    };
    for (const Row& row : rows) {
        const Speech s = Listen(Set().at(row.clip));
        std::printf("%s: %d syllables, pitch over %.1f semitones\n", row.clip, s.syllables,
                    s.pitchSpanSemitones);
        const int slack = std::max(1, row.syllables / 4);
        EXPECT_NEAR(s.syllables, row.syllables, slack) << row.clip;
        // Speech moves in pitch, a tone does not.
        EXPECT_GT(s.pitchSpanSemitones, 2.0) << row.clip;
    }
}

// How far a spoken line stands over its bed while it speaks, in LU: the loudness (EBU R128's
// K-weighting, 100 ms windows every 10 ms) of each part over the windows where the voice is
// within 20 LU of its loudest, the windows' power averaged. Positive: the voice is the louder;
// infinite where nothing sounds under it.
double VoiceOverBedLu(const soundgen::Spoken& parts) {
    const std::size_t n = std::max(parts.voice.size(), parts.bed.size());
    const auto levels = [n](const Stereo& x) {
        std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> st(
            ebur128_init(2, kRate, EBUR128_MODE_M), [](ebur128_state* s) { ebur128_destroy(&s); });
        std::vector<double> out;
        constexpr std::size_t kHop = kRate / 100;
        std::vector<float> frames(2 * kHop);
        for (std::size_t at = 0; at + kHop <= n; at += kHop) {
            for (std::size_t i = 0; i < kHop; ++i) {
                frames[2 * i] = at + i < x.size() ? x.l[at + i] : 0.0f;
                frames[2 * i + 1] = at + i < x.size() ? x.r[at + i] : 0.0f;
            }
            ebur128_add_frames_float(st.get(), frames.data(), kHop);
            double lufs = -HUGE_VAL;
            if (at >= kRate / 10) ebur128_loudness_window(st.get(), 100, &lufs);
            out.push_back(lufs);
        }
        return out;
    };
    const std::vector<double> voice = levels(parts.voice), bed = levels(parts.bed);
    const double loudest = *std::max_element(voice.begin(), voice.end());
    double v = 0, b = 0;
    for (std::size_t i = 0; i < voice.size(); ++i) {
        if (voice[i] < loudest - 20) continue;
        v += std::pow(10.0, voice[i] / 10);
        b += std::isfinite(bed[i]) ? std::pow(10.0, bed[i] / 10) : 0.0;
    }
    return b > 0 ? 10 * std::log10(v / b) : HUGE_VAL;
}

// Level with its bed, a line is there to be made out only by a listener who strains (the
// question of 你到底是谁 once stood 0.9 LU over its drone); a few LU over it, it is heard at once.
constexpr double kClearlyOverLu = 6;

TEST(ClipSet, EverySpokenLineStandsClearlyOverItsBed) {
    const soundgen::Speaker speech;
    for (const soundgen::Recipe& r : soundgen::AllRecipes()) {
        if (r.source != soundgen::Source::Speech) continue;
        const auto* line = std::get_if<soundgen::Spoken (*)(soundgen::Context&)>(&r.make);
        ASSERT_NE(line, nullptr) << r.clip << " makes no voice and bed apart";
        soundgen::Context ctx{soundgen::StreamOf(r.clip), speech};
        const double lu = VoiceOverBedLu((*line)(ctx));
        std::printf("%s: the voice %.1f LU over its bed\n", std::string(r.clip).c_str(), lu);
        EXPECT_GE(lu, kClearlyOverLu) << r.clip;
    }
}

TEST(ClipSet, AVoiceUnderADroneIsToldFromOneOverIt) {
    // The measure itself: two words of a tone over a steady drone of the same pitch, 6 dB under
    // or over it; the pauses between the words do not count. A line said alone stands far over.
    const soundgen::Mono word = [] {
        soundgen::Mono w = soundgen::Tone(soundgen::Wave::Sine, 1000, 0.6);
        soundgen::Apply(w, soundgen::Adsr(0.02, 0.05, 1, 0.05, 0.6));
        soundgen::Mono x(kRate / 2, 0.0f);
        soundgen::Mix(x, w, 0.5);
        soundgen::Mix(x, w, 1.5);
        return x;
    }();
    const soundgen::Mono drone = soundgen::Tone(soundgen::Wave::Sine, 1000, 2.5);
    for (double gain : {0.5, 2.0}) {
        soundgen::Spoken parts{soundgen::ToStereo(word), soundgen::ToStereo(drone)};
        soundgen::Gain(parts.bed, gain);
        EXPECT_NEAR(VoiceOverBedLu(parts), -20 * std::log10(gain), 1.0) << gain;
    }
    EXPECT_TRUE(std::isinf(VoiceOverBedLu({soundgen::ToStereo(word), {}})));
}

TEST(ClipSet, ATonePassesForNoSpeech) {
    // The listener itself: a steady tone has no syllables to count beyond one and no melody.
    Stereo tone;
    for (int i = 0; i < kRate * 2; ++i) {
        const float v = 0.3f * static_cast<float>(std::sin(2 * soundgen::kPi * 220 * i / kRate));
        tone.l.push_back(v);
        tone.r.push_back(v);
    }
    const Speech s = Listen(tone);
    EXPECT_LE(s.syllables, 1);
    EXPECT_LT(s.pitchSpanSemitones, 0.5);
}

TEST(ClipSet, CreditsNameEveryClip) {
    std::ifstream in(SetFolder() / "CREDITS.txt");
    const std::string credits{std::istreambuf_iterator<char>(in), {}};
    for (const std::string& clip : ButtonClips())
        EXPECT_NE(credits.find(clip), std::string::npos) << clip;
}

}  // namespace
