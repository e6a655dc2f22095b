// The instruments and the sequencer of band.h.
#include "band.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

#include "formant_voice.h"

namespace soundgen::band {

// Maps a beat to seconds with swing. The first half of each beat is stretched to end at `off` and
// the second half is squeezed into what remains. With swing 1/3, off = 0.5 + 0.333 * 0.5 = 0.667,
// so at 120 bpm beat 2.5 falls at (2 + 0.667) * 0.5 = 1.333 s instead of 1.25 s.
double Tempo::At(double beat) const {
    const double whole = std::floor(beat);
    const double f = beat - whole;
    // Swing is clamped to 0..0.45, so negative swing plays straight and the latest the off-beat
    // can land is 0.725 of the beat.
    const double off = 0.5 + std::clamp(swing, 0.0, 0.45) * 0.5;
    // Both halves are linear, so whole beats never move and only positions within a beat are bent.
    const double mapped = f < 0.5 ? f * off / 0.5 : off + (f - 0.5) * (1 - off) / 0.5;
    return (whole + mapped) * 60.0 / bpm;
}

// Measured between swung positions, so a note's duration depends on where it starts. With swing
// 1/3 at 120 bpm, an eighth on the beat lasts At(0.5) - At(0) = 0.333 s, and the one after it
// lasts 0.167 s.
double Tempo::Span(double beat, double length) const { return At(beat + length) - At(beat); }

// The result is 12 * (octave + 1) + the letter's semitone + one per '#' - one per 'b'. "C4" gives
// 60, "F#3" gives 48 + 5 + 1 = 53, and "Bb5" gives 72 + 11 - 1 = 82. A flat or sharp may cross an
// octave ("Cb4" is 59) without any wrapping.
double Pitch(std::string_view name) {
    // Indexed by the letter minus 'A', so the table runs A..G, not C..B.
    static constexpr std::array<int, 7> kSemis{9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    // Only upper-case letters are accepted; "c4" and "" throw.
    if (name.empty() || name[0] < 'A' || name[0] > 'G')
        throw std::runtime_error("not a note: " + std::string(name));
    int semi = kSemis[static_cast<std::size_t>(name[0] - 'A')];
    std::size_t i = 1;
    // Any run of accidentals is allowed, so "C##4" is 62.
    for (; i < name.size() && (name[i] == '#' || name[i] == 'b'); ++i)
        semi += name[i] == '#' ? 1 : -1;
    int octave = 0;
    // The octave is parsed as an int and must run to the end of the name. A missing octave ("C")
    // or trailing text ("C4x") throws. "C-1" is accepted and gives 0.
    const auto [end, error] = std::from_chars(name.data() + i, name.data() + name.size(), octave);
    if (error != std::errc() || end != name.data() + name.size())
        throw std::runtime_error("not a note: " + std::string(name));
    return 12.0 * (octave + 1) + semi;
}

namespace {
// Splits on `by` and also on newlines, skipping runs of separators, so no empty piece is ever
// produced. "a  b\n" gives {"a", "b"}. The pieces are views into `text`, which must outlive them.
std::vector<std::string_view> Split(std::string_view text, char by) {
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == by || text[i] == '\n')) ++i;
        std::size_t j = i;
        while (j < text.size() && text[j] != by && text[j] != '\n') ++j;
        if (j > i) parts.push_back(text.substr(i, j - i));
        i = j;
    }
    return parts;
}
}  // namespace

// Each token is pitches/length. Notes follow one another from `beat`, and every token, rests
// included, advances the beat by its full length.
Notes Seq(double beat, std::string_view text, double velocity) {
    Notes notes;
    for (std::string_view token : Split(text, ' ')) {
        const std::size_t slash = token.find('/');
        // A token without '/' throws rather than guessing a length.
        if (slash == std::string_view::npos)
            throw std::runtime_error("no length: " + std::string(token));
        std::string_view len = token.substr(slash + 1);
        double v = velocity, sounding = 1;
        // Marks are stripped only from the end, in any order and any number. "!!" applies the 25%
        // accent twice, capped at 1: with velocity 0.7 that gives 0.875 and then 1.0. A repeated
        // "'" still halves only once.
        while (!len.empty() && (len.back() == '!' || len.back() == '\'')) {
            if (len.back() == '!') v = std::min(1.0, v * 1.25);
            if (len.back() == '\'') sounding = 0.5;
            len.remove_suffix(1);
        }
        // Read whatever the locale: a score's "1.5" is always one and a half beats.
        double length = 0;
        // Read with from_chars, which needs no leading digit: ".5" is half a beat.
        const auto [end, error] = std::from_chars(len.data(), len.data() + len.size(), length);
        if (error != std::errc() || end != len.data() + len.size())
            throw std::runtime_error("not a length: " + std::string(token));
        const std::string_view pitches = token.substr(0, slash);
        // Only a pitch group of exactly "r" is a rest; "r+C4" is passed to Pitch and throws.
        if (pitches != "r") {
            // Chord members share the start, length and velocity, and are stored in the order
            // written.
            for (std::string_view p : Split(pitches, '+'))
                notes.push_back({beat, length * sounding, Pitch(p), v});
        }
        beat += length;
    }
    return notes;
}

// Pitches are separated by spaces or newlines; every note gets the same start, length and
// velocity.
Notes Chord(double beat, double length, std::string_view pitches, double velocity) {
    Notes notes;
    for (std::string_view p : Split(pitches, ' '))
        notes.push_back({beat, length, Pitch(p), velocity});
    return notes;
}

// Strokes last `every` beats each and are spaced `every` apart. The count is length / every
// rounded, at least 1, so a roll can end a little before or after `length`: length 0.3 with every
// 0.125 gives 2 strokes covering 0.25 beats.
Notes Roll(double beat, double length, double pitch, double v0, double v1, double every) {
    Notes notes;
    const int n = std::max(1, static_cast<int>(std::lround(length / every)));
    for (int i = 0; i < n; ++i) {
        // Velocity runs linearly from v0 on the first stroke to v1 on the last. With 8 strokes it
        // steps by (v1 - v0) / 7. A single stroke plays at v1.
        const double t = n > 1 ? static_cast<double>(i) / (n - 1) : 1;
        notes.push_back({beat + i * every, every, pitch, v0 + (v1 - v0) * t});
    }
    return notes;
}

// Works on its own copy and returns it, so the caller's notes are untouched. Semitones may be
// fractional.
Notes Shift(Notes notes, double beats, double semitones) {
    for (Note& n : notes) {
        n.beat += beats;
        n.pitch += semitones;
    }
    return notes;
}

// Appends without sorting; Play does not need order, and Legato sorts its own copy.
void Add(Notes& to, const Notes& more) { to.insert(to.end(), more.begin(), more.end()); }

// Renders each note separately and mixes it into `mix` at its swung time, so overlapping notes
// simply add.
void Play(Stereo& mix, const Tempo& tempo, const Notes& notes, Instrument instrument, Rng& rng,
          const Place& place) {
    std::uint64_t k = 0;
    for (const Note& n : notes) {
        // Each note draws from rng.Fork(k), with k counting 1, 2, ... in the order of `notes`.
        // Reordering a part therefore changes which draws each note gets.
        Rng r = rng.Fork(++k);
        // Up to 4 ms of random early or late timing. It is clamped at 0 so a note on beat 0 cannot
        // start before the mix.
        const double at = std::max(0.0, tempo.At(n.beat) + r.Range(-0.004, 0.004));
        const Strike s{MidiHz(n.pitch), tempo.Span(n.beat, n.length),
                       std::clamp(n.velocity * r.Range(0.93, 1.0), 0.0, 1.0)};
        // The instrument receives the forked generator after the timing and velocity draws. The
        // order of draws here fixes each note's sound for a given seed.
        const Mono x = instrument(s, r);
        const double p = std::clamp(place.pan + place.width * r.Range(-1, 1), -1.0, 1.0);
        // The level is place.gain times velocity, on top of whatever timbre change the instrument
        // makes for velocity itself.
        Mix(mix, x, at, place.gain * s.velocity, p);
    }
}

namespace {

// A sine by table, for the sample-by-sample vibratos and tremolos (far cheaper than std::sin,
// and off by less than a millionth).
double FastSin(double x) {
    // 4097 entries, one past a full turn, so interpolating in the last step can read table[i + 1]
    // with i = 4095.
    static const std::vector<double> table = [] {
        std::vector<double> t(4097);
        for (std::size_t i = 0; i < t.size(); ++i)
            t[i] = std::sin(2 * kPi * static_cast<double>(i) / 4096);
        return t;
    }();
    // Turns the angle into turns and keeps only the fraction, so any angle, negative ones
    // included, maps into the table.
    double u = x * (1 / (2 * kPi));
    u -= std::floor(u);
    const double pos = u * 4096;
    const auto i = static_cast<std::size_t>(pos);
    const double f = pos - static_cast<double>(i);
    // Linear interpolation between neighbouring table entries.
    return table[i] + (table[i + 1] - table[i]) * f;
}

// Lets the key go: full level until `at`, then an exponential fall to silence over `release`,
// and nothing after.
void Release(Mono& x, double at, double release) {
    // The start is clamped to the buffer, so a key held past the buffer's end changes nothing.
    const std::size_t a = std::min(x.size(), Samples(at));
    const std::size_t n = Samples(release);
    // Everything after the release is cut off. A release of 0 leaves the buffer ending at `at`.
    x.resize(std::min(x.size(), a + n));
    // Guards against dividing by zero when the release is shorter than a sample.
    const double step = 1.0 / static_cast<double>(std::max<std::size_t>(n, 1));
    // Per-sample factor chosen so that after n samples e = exp(-6.9), about 0.001 (-60 dB).
    const double k = std::exp(-6.9 * step);
    double e = 1;
    for (std::size_t i = a; i < x.size(); ++i) {
        const double t = static_cast<double>(i - a) * step;
        // The exponential is also multiplied by a line falling from 1 to 0, so the last sample is
        // silent. Halfway through, the gain is exp(-3.45) * 0.5, about 0.016.
        x[i] = static_cast<float>(x[i] * e * (1 - t));
        e *= k;
    }
}

// A pitch track: `hz` with a slow vibrato that sets in after `delay` seconds.
Mono Vibrato(double hz, double seconds, double depth, double rate, double delay, Rng& rng) {
    // Sine vibrato around `hz`, made by rotating the point (re, im) by w each sample instead of
    // calling sin. `im` is the sine of the vibrato phase, which starts at a random angle.
    Mono f(Samples(seconds));
    const double phase = rng.Uniform() * 2 * kPi, w = 2 * kPi * rate / kRate;
    const double c = std::cos(w), s = std::sin(w);
    double re = std::cos(phase), im = std::sin(phase);
    const std::size_t start = Samples(delay), ramp = std::max<std::size_t>(1, Samples(0.4));
    for (std::size_t i = 0; i < f.size(); ++i) {
        // No vibrato before `delay`; after it, the depth ramps linearly to full over 0.4 s.
        const double d =
            i < start ? 0.0 : depth * std::min(1.0, static_cast<double>(i - start) / ramp);
        // Depth is a fraction of the pitch: 0.004 at 440 Hz swings by ±1.76 Hz.
        f[i] = static_cast<float>(hz * (1 + d * im));
        const double nr = re * c - im * s;
        im = re * s + im * c;
        re = nr;
    }
    return f;
}

// Returns a copy of the pitch track with every sample multiplied by `ratio`.
Mono Scaled(const Mono& f, double ratio) {
    Mono g(f);
    for (float& v : g) v = static_cast<float>(v * ratio);
    return g;
}

// Converts cents to a frequency ratio: 1200 cents is 2, and 7 cents is about 1.00405.
double Cents(double c) { return std::pow(2.0, c / 1200); }

// A singer on a pitch track: the formant voice holding one vowel, steadier than speech. A held
// vowel peaks near 1; the choir and the singer take it down to the level the scores were
// balanced for.
Mono Sung(const Mono& hz, const Formants& vowel, double breath, Rng& rng) {
    // One vowel and one breath level are set from time 0 and held for the whole track. Its length
    // comes from the pitch track's sample count.
    VoiceTrack v;
    v.seconds = Seconds(hz.size());
    v.pitch = hz;
    v.vowels = {{0, vowel}};
    v.breath = {{0, breath}};
    v.jitter = 0.004;
    v.shimmer = 0.03;
    v.flutter = 0.01;
    return Voice(v, rng);
}

Mono BrassCore(const Strike& s, Rng& rng, double bright, double attack) {
    // Long notes are let go slowly, into the hall.
    const double rel = 0.16 + std::min(0.5, 0.12 * s.seconds), len = s.seconds + rel;
    Mono f = Vibrato(s.hz, len, 0.004, rng.Range(4.8, 5.6), 0.35, rng);
    for (std::size_t i = 0; i < f.size(); ++i) {
        const double t = Seconds(i);
        // Starts 2.5% flat, about 43 cents, and rises to pitch with a 35 ms time constant.
        f[i] = static_cast<float>(f[i] * (1 - 0.025 * std::exp(-t / 0.035)));  // the lip's scoop
    }
    Mono x = Tone(Wave::Saw, f, rng.Uniform());
    // Two more saws, one 4..9 cents sharp at 0.8 and one 4..9 cents flat at 0.6, thicken the tone
    // into a section.
    Mix(x, Tone(Wave::Saw, Scaled(f, Cents(rng.Range(4, 9))), rng.Uniform()), 0, 0.8);
    Mix(x, Tone(Wave::Saw, Scaled(f, Cents(-rng.Range(4, 9))), rng.Uniform()), 0, 0.6);
    Mono cutoff(x.size());
    // Per-sample factor for a 0.15 s time constant on the attack's extra brightness.
    const double fall = std::exp(-1.0 / (0.15 * kRate));
    double after = 1;  // how much of the attack's extra brightness is left
    for (std::size_t i = 0; i < cutoff.size(); ++i) {
        const double t = Seconds(i);
        const double rise = std::min(1.0, t / attack);
        if (t > attack) after *= fall;
        // `rise` opens the filter over the attack. After the attack, the boost decays from 1
        // toward 0.65 of its peak.
        const double e = rise * (0.65 + 0.35 * after);
        // At velocity 1 and bright 1, 440 Hz peaks at 250 + 440 * 9 = 4210 Hz and settles toward
        // 250 + 440 * 6.2 = 2978 Hz, never above 11 kHz. MutedBrass's bright 0.3 keeps the same
        // note near 1038 Hz.
        cutoff[i] = static_cast<float>(
            std::min(11000.0, 250 + s.hz * (1 + bright * (1 + 7 * s.velocity) * e)));
    }
    Sweep(x, cutoff, 0.8);
    Apply(x, Adsr(attack, 0.15, 0.8, rel, len));
    // The breath through the lips before the tone speaks.
    Mono breath = WhiteNoise(rng, 0.06);
    // The breath band follows the note at four times its pitch, up to 6 kHz.
    BandPass(breath, std::min(6000.0, s.hz * 4), 1.5);
    Apply(breath, Decay(0.06, 0.06, 0.005));
    Mix(x, breath, 0, 0.25 * s.velocity * bright);
    Gain(x, 0.5);
    // The drive rises with velocity * bright, so loud open brass distorts most.
    Saturate(x, 1.2 + 1.5 * s.velocity * bright);
    return x;
}

Mono StringsCore(const Strike& s, Rng& rng, double attack, double release, double tremolo) {
    const double len = s.seconds + release;
    Mono x;
    // Three players tuned -8, 0 and +7 cents, each with its own random ±2 cents and its own
    // vibrato, weighted 0.33 each.
    for (double c : {-8.0, 0.0, 7.0}) {
        Mono f =
            Vibrato(s.hz * Cents(c + rng.Range(-2, 2)), len, 0.0035, rng.Range(5.0, 6.2), 0.1, rng);
        Mix(x, Tone(Wave::Saw, f, rng.Uniform()), 0, 0.33);
    }
    // The cutoff opens with velocity and pitch: velocity 1 at 440 Hz gives 2200 + 3500 + 880 =
    // 6580 Hz, capped at 9 kHz.
    LowPass(x, std::min(9000.0, 2200 + 3500 * s.velocity + s.hz * 2), 0.6);
    // Removes rumble below half the fundamental, but never cuts lower than 60 Hz.
    HighPass(x, std::max(60.0, s.hz * 0.5), 0.6);
    Peak(x, 2800, 1.0, -4);
    Apply(x, Adsr(attack, 0.3, 0.9, release, len));
    if (tremolo > 0) {
        const double phase = rng.Uniform() * 2 * kPi;
        for (std::size_t i = 0; i < x.size(); ++i)
            x[i] = static_cast<float>(
                x[i] * (0.55 + 0.45 * FastSin(2 * kPi * tremolo * Seconds(i) + phase)));
    }
    return x;
}

}  // namespace

// Full brightness with a 35 ms attack; MutedBrass uses 0.3 brightness and a 60 ms attack.
Mono Brass(const Strike& s, Rng& rng) { return BrassCore(s, rng, 1.0, 0.035); }
Mono MutedBrass(const Strike& s, Rng& rng) { return BrassCore(s, rng, 0.3, 0.06); }
Mono Strings(const Strike& s, Rng& rng) { return StringsCore(s, rng, 0.45, 0.8, 0); }
Mono StringsLegato(const Strike& s, Rng& rng) { return StringsCore(s, rng, 0.09, 0.45, 0); }
Mono StringsStab(const Strike& s, Rng& rng) {
    // A longer note gets a longer ring: a 1 s stab releases over 0.55 s, capped at 1.15 s.
    return StringsCore(s, rng, 0.012, 0.25 + std::min(0.9, 0.3 * s.seconds), 0);
}
Mono Tremolo(const Strike& s, Rng& rng) {
    // Each note bows at its own random rate of 11..14 Hz.
    return StringsCore(s, rng, 0.15, 0.5, rng.Range(11, 14));
}

Mono Piano(const Strike& s, Rng& rng) {
    // Low notes ring longer. Middle C gives 7 s; 880 Hz gives 7 * 0.297^0.6, about 3.4 s. Any
    // pitch gives 0.8..14 s.
    const double base = std::clamp(7 * std::pow(261.6 / s.hz, 0.6), 0.8, 14.0);
    const double len = s.seconds + 0.35;
    Mono x(Samples(len));
    const double b = 0.00035;
    for (int n = 1; n <= 14; ++n) {
        // Stiff-string stretch: partial n is sharp by sqrt(1 + b n^2), about 3.4% at n = 14.
        const double f = s.hz * n * std::sqrt(1 + b * n * n);
        // Stretched partials only rise with n, so the first one above 12 kHz ends the series.
        if (f > 12000) break;
        // Hard notes are brighter: velocity 1 falls off as n^-0.8, velocity 0 as n^-1.7.
        const double amp = std::pow(n, -(1.7 - 0.9 * s.velocity)) * (n == 1 ? 1.0 : 0.9);
        // Higher partials die sooner: the 5th rings base / 2.8.
        const double t60 = base / (1 + 0.45 * (n - 1));
        AddPartial(x, f, amp, t60, rng.Uniform() * 2 * kPi);
        // The lowest four partials get a second string 0.8..2 cents sharp, which beats against the
        // first and rings 1.3 times longer.
        if (n <= 4)
            AddPartial(x, f * Cents(rng.Range(0.8, 2.0)), amp * 0.6, t60 * 1.3,
                       rng.Uniform() * 2 * kPi);
    }
    Mono hammer = WhiteNoise(rng, 0.012);
    LowPass(hammer, 1500 + 3000 * s.velocity);
    FadeOut(hammer, 0.01);
    Mix(x, hammer, 0, 0.25 * s.velocity);
    // The note rings freely while the key is held, then fades over 0.3 s, which the extra 0.35 s
    // of buffer holds.
    Release(x, s.seconds, 0.3);
    return x;
}

Mono EPiano(const Strike& s, Rng& rng) {
    // Decay time scales with 1/sqrt of pitch around middle C's 4.5 s, kept within 1.5..7 s.
    const double t60 = std::clamp(4.5 * std::pow(261.6 / s.hz, 0.5), 1.5, 7.0);
    const double len = s.seconds + 0.3;
    Mono x(Samples(len));
    // Chosen so exp(-k * t60) = 1/1000, a 60 dB fall over t60.
    const double k = std::log(1000.0) / t60;
    const double p = rng.Uniform() * 2 * kPi;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = Seconds(i);
        // Modulation depth starts at 0.35 + 1.8 * velocity and decays with a 0.3 s time constant
        // back to 0.35, so the bark of a hard strike fades.
        const double index = 0.35 + 1.8 * s.velocity * std::exp(-t / 0.3);
        const double w = 2 * kPi * s.hz * t;
        // A 2 ms linear fade-in keeps the first sample from clicking.
        x[i] = static_cast<float>(std::exp(-k * t) * FastSin(w + p + index * FastSin(w)) *
                                  std::min(1.0, t / 0.002));
    }
    // A short high tine partial at 14 times the pitch, or 7 times from 1 kHz up.
    AddPartial(x, s.hz * (s.hz < 1000 ? 14 : 7), 0.12 * s.velocity, 0.25);
    Release(x, s.seconds, 0.25);
    return x;
}

Mono Glockenspiel(const Strike& s, Rng& rng) {
    // The bar rings at least 2.2 s however briefly it is struck.
    const double len = std::max(s.seconds, 2.2);
    Mono x(Samples(len));
    // Low bars ring longer: at 500 Hz every decay time is scaled by 2^0.3, about 1.23.
    const double tilt = std::pow(1000.0 / s.hz, 0.3);
    const std::array<Mode, 4> modes{
        {{1, 2.0, 1}, {2.756, 0.9, 0.35}, {5.404, 0.45, 0.15}, {8.933, 0.25, 0.06}}};
    for (const Mode& m : modes)
        AddPartial(x, s.hz * m.freq, m.amp * (m.freq > 1 ? s.velocity : 1), m.t60 * tilt,
                   rng.Uniform() * 2 * kPi);
    Mono click = WhiteNoise(rng, 0.004);
    HighPass(click, 3000);
    Mix(x, click, 0, 0.2 * s.velocity);
    return x;
}

Mono Celesta(const Strike& s, Rng& rng) {
    // Rings at least 1.5 s whatever the key length.
    const double len = std::max(s.seconds, 1.5);
    Mono x(Samples(len));
    const std::array<Mode, 4> modes{
        {{1, 1.4, 1}, {2, 0.5, 0.25}, {3, 0.3, 0.08}, {4.02, 0.2, 0.04}}};
    for (const Mode& m : modes) AddPartial(x, s.hz * m.freq, m.amp, m.t60, rng.Uniform() * 2 * kPi);
    FadeIn(x, 0.003);
    return x;
}

Mono ChurchBell(const Strike& s, Rng& rng) {
    // Rings at least 4.5 s.
    const double len = std::max(s.seconds, 4.5);
    Mono x(Samples(len));
    const std::array<Mode, 9> modes{{{0.25, 7, 0.45},
                                     {0.5, 5, 0.5},
                                     {0.6, 4, 0.5},
                                     {0.75, 2.8, 0.25},
                                     {1.0, 3.2, 0.8},
                                     {1.5, 1.6, 0.3},
                                     {2.0, 1.1, 0.22},
                                     {2.61, 0.6, 0.12},
                                     {3.24, 0.35, 0.08}}};
    for (const Mode& m : modes) {
        const double f = s.hz * m.freq;
        AddPartial(x, f, m.amp * 0.6, m.t60, rng.Uniform() * 2 * kPi);
        // Each mode has a twin 0.3..1.2 Hz higher, and the pair beats with a period of about
        // 0.8..3.3 s.
        AddPartial(x, f + rng.Range(0.3, 1.2), m.amp * 0.4, m.t60, rng.Uniform() * 2 * kPi);
    }
    Mono clang = WhiteNoise(rng, 0.01);
    BandPass(clang, s.hz * 2, 2);
    Mix(x, clang, 0, 0.4 * s.velocity);
    return x;
}

Mono Vibes(const Strike& s, Rng& rng) {
    const double len = s.seconds + 1.2;
    Mono x(Samples(len));
    AddPartial(x, s.hz, 1, 3.0, rng.Uniform() * 2 * kPi);
    // An overtone near 4 times the pitch and a faint one near 10, both scaled by velocity and
    // short-lived.
    AddPartial(x, s.hz * 3.984, 0.25 * s.velocity, 0.7, rng.Uniform() * 2 * kPi);
    AddPartial(x, s.hz * 9.9, 0.05 * s.velocity, 0.25, rng.Uniform() * 2 * kPi);
    const double phase = rng.Uniform() * 2 * kPi;
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(x[i] * (0.8 + 0.2 * FastSin(2 * kPi * 5.2 * Seconds(i) + phase)));
    Release(x, s.seconds, 1.2);
    return x;
}

Mono Pluck(const Strike& s, Rng& rng) {
    // Low strings ring longer: 220 Hz gives 3.5 s, within 0.8..6 s.
    const double t60 = std::clamp(3.5 * std::pow(220.0 / s.hz, 0.5), 0.8, 6.0);
    const double len = s.seconds + std::min(t60, 2.0);
    Mono y(Samples(len));
    const double period = kRate / s.hz;
    // The two-point average in the loop adds half a sample of delay, so the line is half a sample
    // shorter than the period to keep the loop on pitch.
    const double d = period - 0.5;
    const auto di = static_cast<std::size_t>(d);
    const double fr = d - static_cast<double>(di);
    // Loop gain per pass, chosen so that after t60 * hz passes, which is t60 seconds, the string
    // is down by 10^-3 (60 dB).
    const double g = std::pow(10.0, -3.0 / (t60 * s.hz));
    // The pluck is one period of noise, filtered brighter for harder picks.
    Mono exc = WhiteNoise(rng, period / kRate);
    LowPass(exc, 1200 + 6000 * s.velocity, 0.6);
    // Reads `back` samples ago, with silence before the start.
    auto at = [&y](std::size_t i, std::size_t back) { return i >= back ? y[i - back] : 0.0f; };
    for (std::size_t i = 0; i < y.size(); ++i) {
        // a and b are the delayed sample and the one after it, each read at the fractional delay.
        // Averaging them damps highs on every pass.
        const double a = at(i, di) * (1 - fr) + at(i, di + 1) * fr;
        const double b = at(i, di + 1) * (1 - fr) + at(i, di + 2) * fr;
        y[i] = static_cast<float>((i < exc.size() ? exc[i] : 0.0) + g * 0.5 * (a + b));
    }
    HighPass(y, 60);
    Release(y, s.seconds + 0.1, std::min(t60, 1.9));
    return y;
}

Mono PowerChord(const Strike& s, Rng& rng) {
    const double len = s.seconds + 0.12;
    // Shallow 0.2% vibrato at a fixed 5.5 Hz, starting after 0.4 s.
    Mono f = Vibrato(s.hz, len, 0.002, 5.5, 0.4, rng);
    Mono x = Tone(Wave::Saw, f, rng.Uniform());
    Mix(x, Tone(Wave::Saw, Scaled(f, Cents(9)), rng.Uniform()), 0, 0.8);
    Apply(x, Adsr(0.004, 0.4, 0.7, 0.1, len));
    // Heavy drive, then the two low-passes and the 1.6 kHz peak shape the distortion.
    Saturate(x, 7);
    LowPass(x, 3300, 1.0);
    Peak(x, 1600, 1.2, 4);
    LowPass(x, 6000, 0.7);
    return x;
}

Mono Lead(const Strike& s, Rng& rng) {
    const double len = s.seconds + 0.12;
    Mono f = Vibrato(s.hz, len, 0.006, 5.6, 0.25, rng);
    Mono x = Tone(Wave::Saw, f, rng.Uniform());
    Mix(x, Tone(Wave::Saw, Scaled(f, Cents(7)), rng.Uniform()), 0, 0.7);
    Mono cutoff(x.size());
    for (std::size_t i = 0; i < cutoff.size(); ++i)
        cutoff[i] =
            static_cast<float>(800 + s.hz * (2 + 6 * s.velocity * std::exp(-Seconds(i) / 0.2)));
    Sweep(x, cutoff, 1.2);
    Apply(x, Adsr(0.008, 0.2, 0.7, 0.1, len));
    return x;
}

Mono SquareLead(const Strike& s, Rng& rng) {
    const double len = s.seconds + 0.06;
    Mono f = Vibrato(s.hz, len, 0.003, 6, 0.2, rng);
    Mono x = Tone(Wave::Square, f, rng.Uniform());
    // A second square an octave up and 5 cents sharp, at 0.3.
    Mix(x, Tone(Wave::Square, Scaled(f, 2 * Cents(5)), rng.Uniform()), 0, 0.3);
    LowPass(x, 5000, 0.8);
    Apply(x, Adsr(0.004, 0.1, 0.75, 0.05, len));
    return x;
}

Mono Bass(const Strike& s, Rng& rng) {
    const double len = s.seconds + 0.06;
    // A steady pitch with no vibrato.
    Mono f(Samples(len), static_cast<float>(s.hz));
    Mono x = Tone(Wave::Saw, f, rng.Uniform());
    Mix(x, Tone(Wave::Sine, f, 0.25), 0, 0.8);
    Mono cutoff(x.size());
    for (std::size_t i = 0; i < cutoff.size(); ++i)
        cutoff[i] =
            static_cast<float>(120 + s.hz * 2 + 2800 * s.velocity * std::exp(-Seconds(i) / 0.08));
    Sweep(x, cutoff, 1.8);
    Apply(x, Adsr(0.003, 0.25, 0.6, 0.05, len));
    Saturate(x, 1.8);
    return x;
}

Mono PickBass(const Strike& s, Rng& rng) {
    const double len = s.seconds + 0.08;
    Mono x(Samples(len));
    for (int n = 1; n <= 8; ++n)
        AddPartial(x, s.hz * n, std::pow(n, -1.4) * (n == 2 ? 1.3 : 1.0), 2.5 / std::sqrt(n),
                   rng.Uniform() * 2 * kPi);
    Mono pick = WhiteNoise(rng, 0.006);
    LowPass(pick, 2500);
    Mix(x, pick, 0, 0.2 * s.velocity);
    FadeIn(x, 0.002);
    Release(x, s.seconds, 0.08);
    return x;
}

Mono Pad(const Strike& s, Rng& rng) {
    const double rel = 1.0, len = s.seconds + rel;
    // A very slow 0.3..0.6 Hz drift with no delay, for movement rather than vibrato.
    Mono f = Vibrato(s.hz, len, 0.002, rng.Range(0.3, 0.6), 0, rng);
    Mono x = Tone(Wave::Saw, Scaled(f, Cents(-6)), rng.Uniform());
    Mix(x, Tone(Wave::Saw, Scaled(f, Cents(6)), rng.Uniform()), 0);
    // Saws 6 cents either side, plus a triangle an octave below at 0.8.
    Mix(x, Tone(Wave::Triangle, Scaled(f, 0.5), rng.Uniform()), 0, 0.8);
    // Two pitch-tracking low-passes in series give a steeper, softer top.
    LowPass(x, 1400 + s.hz, 0.7);
    LowPass(x, 2400 + s.hz, 0.7);
    Apply(x, Adsr(0.6, 0.5, 0.85, rel, len));
    Gain(x, 0.4);
    return x;
}

Mono Choir(const Strike& s, Rng& rng) {
    const double rel = 0.6, len = s.seconds + rel;
    // Below 300 Hz the choir sings with a man's formants, otherwise a woman's.
    const Formants ah = VowelOf(Vowel::A, s.hz < 300 ? Talker::Man : Talker::Woman);
    Mono x;
    for (int v = 0; v < 3; ++v) {
        // Three singers, each up to ±9 cents out of tune and with their own vibrato.
        Mono f = Vibrato(s.hz * Cents(rng.Range(-9, 9)), len, 0.006, rng.Range(4.8, 6.0), 0.2, rng);
        Mix(x, Sung(f, ah, 0.25, rng), 0, 0.16);
    }
    Apply(x, Adsr(0.3, 0.3, 0.85, rel, len));
    return x;
}

Mono Timpani(const Strike& s, Rng& rng) {
    // The strokes of a roll ring into each other: each needs less of its own tail.
    const double len = s.seconds + (s.seconds < 0.3 ? 1.1 : 1.8);
    Mono x(Samples(len));
    const std::array<Mode, 6> modes{{{1, 2.6, 1},
                                     {1.504, 2.0, 0.5},
                                     {1.742, 1.4, 0.3},
                                     {2.0, 1.6, 0.3},
                                     {2.245, 1.0, 0.15},
                                     {2.494, 0.8, 0.1}}};
    for (const Mode& m : modes) AddPartial(x, s.hz * m.freq, m.amp, m.t60, rng.Uniform() * 2 * kPi);
    // A short thud below the pitch, with no random phase.
    AddPartial(x, s.hz * 0.75, 0.8, 0.25, 0);
    Mono mallet = WhiteNoise(rng, 0.02);
    LowPass(mallet, 600 + 1200 * s.velocity);
    FadeOut(mallet, 0.018);
    Mix(x, mallet, 0, 0.6 * s.velocity);
    FadeIn(x, 0.001);
    FadeOut(x, 0.3);
    return x;
}

Mono Kick(const Strike& s, Rng& rng) {
    // A fixed 0.5 s whatever the key length; the drums take no pitch.
    const double len = 0.5;
    Mono f(Samples(len));
    for (std::size_t i = 0; i < f.size(); ++i)
        f[i] = static_cast<float>(48 + 120 * std::exp(-Seconds(i) / 0.035));
    Mono x = Tone(Wave::Sine, f);
    Apply(x, Decay(0.45, len, 0.001));
    Mono click = WhiteNoise(rng, 0.004);
    HighPass(click, 2000);
    Mix(x, click, 0, 0.25 * s.velocity);
    Saturate(x, 1.5);
    return x;
}

Mono Snare(const Strike& s, Rng& rng) {
    const double len = 0.35;
    Mono x(Samples(len));
    // Two fixed shell tones under filtered noise; the noise rings longer on harder hits.
    AddPartial(x, 185, 0.6, 0.12);
    AddPartial(x, 330, 0.35, 0.08);
    Mono n = WhiteNoise(rng, len);
    HighPass(n, 1200);
    LowPass(n, 9000);
    Apply(n, Decay(0.22 + 0.08 * s.velocity, len, 0.001));
    Mix(x, n, 0, 0.7);
    return x;
}

namespace {
// Six square waves near 248 times 2..8.21 Hz, each off by up to ±1%, plus noise. The two identical
// high-passes give a steeper cut.
Mono Metal(double seconds, double t60, double highPass, Rng& rng) {
    Mono x;
    for (double r : {2.0, 3.0, 4.16, 5.43, 6.79, 8.21})
        Mix(x, Tone(Wave::Square, 40 * r * 6.2 * rng.Range(0.99, 1.01), seconds, rng.Uniform()), 0,
            0.15);
    Mix(x, WhiteNoise(rng, seconds), 0, 0.5);
    HighPass(x, highPass, 0.8);
    HighPass(x, highPass, 0.8);
    Apply(x, Decay(t60, seconds, 0.0008));
    return x;
}
}  // namespace

Mono HiHat(const Strike& s, Rng& rng) {
    // A key held longer than 0.3 s opens the hat: 0.7 s long with a 0.6 s tail.
    const bool open = s.seconds > 0.3;
    return Metal(open ? 0.7 : 0.12, open ? 0.6 : 0.06 + 0.03 * s.velocity, 7000, rng);
}

Mono Crash(const Strike& s, Rng& rng) {
    // Harder crashes last longer: velocity 1 gives 3.7 s.
    const double len = 2.2 + 1.5 * s.velocity;
    Mono x = Metal(len, len, 3500, rng);
    Mono body = WhiteNoise(rng, len);
    BandPass(body, 5000, 0.6);
    Apply(body, Decay(len * 0.7, len, 0.003));
    Mix(x, body, 0, 0.4);
    FadeOut(x, len * 0.4);
    return x;
}

Mono Shaker(const Strike& s, Rng& rng) {
    Mono x = WhiteNoise(rng, 0.12);
    BandPass(x, 6500, 1.2);
    // Softer shakes start more slowly: 25 ms at velocity 0, 15 ms at velocity 1. The sustain is 0.
    Apply(x, Adsr(0.015 + 0.01 * (1 - s.velocity), 0.08, 0, 0.01, 0.12));
    return x;
}

Mono Clap(const Strike& s, Rng& rng) {
    Mono x = WhiteNoise(rng, 0.3);
    BandPass(x, 1300, 1.5);
    Mono env(x.size());
    for (std::size_t i = 0; i < env.size(); ++i) {
        const double t = Seconds(i);
        // The envelope is the larger of a tail starting at 22 ms (60 ms time constant) and three 4
        // ms bursts at 0, 8 and 16 ms. Taking the maximum means overlapping bursts never add up.
        double e = std::exp(-std::max(0.0, t - 0.022) / 0.06);
        for (double b : {0.0, 0.008, 0.016})
            e = std::max(e, t >= b ? std::exp(-(t - b) / 0.004) : 0.0);
        env[i] = static_cast<float>(e);
    }
    Apply(x, env);
    Gain(x, 1.2 + 0.6 * s.velocity);
    return x;
}

Mono Boom(const Strike& s, Rng& rng) {
    const double len = 3.0;
    Mono f(Samples(len));
    for (std::size_t i = 0; i < f.size(); ++i)
        f[i] = static_cast<float>(34 + 60 * std::exp(-Seconds(i) / 0.12));
    Mono x = Tone(Wave::Sine, f);
    Apply(x, Decay(2.2 + s.velocity, len, 0.002));
    Mono rumble = BrownNoise(rng, len);
    LowPass(rumble, 180);
    Apply(rumble, Decay(1.6, len, 0.003));
    Mix(x, rumble, 0, 0.8);
    Mono hit = WhiteNoise(rng, 0.05);
    LowPass(hit, 1500);
    FadeOut(hit, 0.045);
    Mix(x, hit, 0, 0.5);
    Saturate(x, 1.3);
    FadeOut(x, 0.2);
    return x;
}

namespace {
// A legato line's tracks, sample by sample: the pitch (gliding where notes touch), the level,
// and how long the current note has sounded.
struct LineTracks {
    // The pitch, level and age tracks, indexed by sample.
    Mono hz, amp, age;
};
// Builds breakpoints note by note for the pitch and level tracks. The copy is sorted by beat so
// each note can be compared with the one before it.
LineTracks Legato(const Tempo& tempo, Notes notes, double glide, double attack, double release) {
    std::sort(notes.begin(), notes.end(),
              [](const Note& a, const Note& b) { return a.beat < b.beat; });
    LineTracks out;
    // No notes give empty tracks, so the voices built on them come out empty.
    if (notes.empty()) return out;
    const Note& last = notes.back();
    // The tracks run past the last-starting note's end by the release plus 50 ms.
    const double end = tempo.At(last.beat + last.length) + release + 0.05;
    std::vector<Point> hz, amp;
    double prevEnd = -1, prevHz = MidiHz(notes.front().pitch), prevVel = 0;
    std::vector<double> onsets;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const Note& n = notes[i];
        const double t0 = tempo.At(n.beat), t1 = t0 + tempo.Span(n.beat, n.length);
        const double f = MidiHz(n.pitch);
        // A note is slurred when it starts less than 20 ms after the previous one ends; overlaps
        // count too.
        const bool slur = i > 0 && t0 - prevEnd < 0.02;
        // The glide takes at most 40% of the note: with glide 0.09, a 0.15 s note glides over 0.06
        // s.
        const double g = std::min(glide, 0.4 * (t1 - t0));
        if (slur) {
            hz.push_back({t0, prevHz});
            hz.push_back({t0 + g, f});
            // Slurred: the level dips to 92% of the previous note and reaches the new velocity
            // within 50 ms.
            amp.push_back({t0, prevVel * 0.92});
            amp.push_back({t0 + 0.05, n.velocity});
        } else {
            if (i > 0) {
                amp.push_back({prevEnd, prevVel});
                // Detached: the previous note falls to 0 over `release`, or by this note's start
                // if that is sooner. Its pitch is held there, so the tail does not glide.
                amp.push_back({std::min(prevEnd + release, t0), 0});
                hz.push_back({std::min(prevEnd + release, t0), prevHz});
            }
            hz.push_back({t0, f});
            amp.push_back({t0, 0});
            // The attack is shortened to half the note when the note is short.
            amp.push_back({t0 + std::min(attack, 0.5 * (t1 - t0)), n.velocity});
            onsets.push_back(t0);
        }
        // Every note is pushed as an onset in one branch or the other, so age restarts at each
        // note, slurred or not.
        if (slur) onsets.push_back(t0);
        prevEnd = t1;
        prevHz = f;
        prevVel = n.velocity;
    }
    amp.push_back({prevEnd, prevVel});
    amp.push_back({prevEnd + release, 0});
    // Both tracks run to `end`, so hz, amp and age share one length.
    out.hz = Line(hz, end);
    out.amp = Line(amp, end);
    out.age.resize(out.hz.size());
    std::size_t k = 0;
    for (std::size_t i = 0; i < out.age.size(); ++i) {
        const double t = Seconds(i);
        while (k + 1 < onsets.size() && onsets[k + 1] <= t) ++k;
        out.age[i] = static_cast<float>(std::max(0.0, t - onsets[k]));
    }
    return out;
}
}  // namespace

Mono Sing(const Tempo& tempo, const Notes& notes, const Singer& singer, Rng& rng, Vowel vowel) {
    const LineTracks line = Legato(tempo, notes, 0.09, 0.12, 0.35);
    const Formants sound = VowelOf(vowel, singer.talker);
    Mono x;
    for (int v = 0; v < singer.voices; ++v) {
        // Each singer draws from rng.Fork(v + 1), keyed by its index.
        Rng r = rng.Fork(static_cast<std::uint64_t>(v) + 1);
        // Detuning of ±10 cents only in a choir; a soloist sings on pitch.
        const double detune = singer.voices > 1 ? Cents(r.Range(-10, 10)) : 1.0;
        const double rate = r.Range(5.0, 5.8), phase = r.Uniform() * 2 * kPi;
        Mono f(line.hz.size());
        for (std::size_t i = 0; i < f.size(); ++i) {
            // Vibrato starts at 30% of its depth and grows to full between 0.25 s and 0.75 s into
            // each note.
            const double onset = std::clamp((line.age[i] - 0.25) / 0.5, 0.0, 1.0);
            const double vib = singer.vibrato * (0.3 + 0.7 * onset);
            f[i] = static_cast<float>(line.hz[i] * detune *
                                      (1 + vib * FastSin(2 * kPi * rate * Seconds(i) + phase)));
        }
        // Each singer is mixed at 0.27 / voices, so the total level does not grow with the number
        // of voices.
        Mix(x, Sung(f, sound, singer.breath, r), 0, 0.27 / singer.voices);
    }
    // The line's level envelope is applied once, to the sum.
    Apply(x, line.amp);
    return x;
}

Mono Flute(const Tempo& tempo, const Notes& notes, Rng& rng, double breath) {
    const LineTracks line = Legato(tempo, notes, 0.05, 0.09, 0.3);
    Mono x(line.hz.size());
    double p = rng.Uniform();
    const double rate = rng.Range(4.6, 5.2);
    Mono noise = WhiteNoise(rng, Seconds(x.size()));
    Mono breathy = noise;
    BandPass(breathy, 2500, 0.7);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double onset = std::clamp((line.age[i] - 0.3) / 0.6, 0.0, 1.0);
        // Vibrato of 0.6% fades in between 0.3 s and 0.9 s into each note.
        const double f = line.hz[i] * (1 + 0.006 * onset * FastSin(2 * kPi * rate * Seconds(i)));
        const double w = 2 * kPi * p;
        // The chiff decays with a 50 ms time constant from each note's start.
        const double chiff = std::exp(-line.age[i] / 0.05);
        const double tone = FastSin(w) + 0.22 * FastSin(2 * w + 0.3) + 0.07 * FastSin(3 * w + 1.1);
        const double a = line.amp[i];
        x[i] = static_cast<float>(
            a * (tone * (1 - 0.4 * chiff) + breathy[i] * (breath * 1.4 + 0.8 * chiff)));
        p += f / kRate;
        // p counts cycles and is kept in 0..1, so the phase carries smoothly across pitch changes.
        p -= std::floor(p);
    }
    LowPass(x, 7000);
    return x;
}

Mono Trombone(const Tempo& tempo, const Notes& notes, Rng& rng, double wobble) {
    const LineTracks line = Legato(tempo, notes, 0.07, 0.05, 0.25);
    Mono f(line.hz.size()), cutoff(line.hz.size());
    for (std::size_t i = 0; i < f.size(); ++i) {
        const double age = line.age[i];
        // The wobble fades in between 0.35 s and 0.65 s into each note. Its 4.6 Hz cycle is timed
        // from the note's start, so every note begins it at the same point.
        const double w = wobble * std::clamp((age - 0.35) / 0.3, 0.0, 1.0);
        const double osc = FastSin(2 * kPi * 4.6 * age);
        f[i] = static_cast<float>(line.hz[i] * (1 + w * 0.012 * osc) *
                                  (1 - 0.03 * std::exp(-age / 0.05)));
        const double open = 1 - std::exp(-age / 0.16);  // the plunger comes away: "wah"
        // The wobble closes the mute in time with the pitch, by up to 0.6 of the opening. The
        // result is kept within 0.05..1.
        const double mute = std::clamp(open - w * (0.5 + 0.5 * osc) * 0.6, 0.05, 1.0);
        // At 220 Hz and full level, fully open gives 180 + 220 * 8.2 = 1984 Hz, and the mute at
        // 0.05 gives 180 + 220 * 1.55 = 521 Hz.
        cutoff[i] = static_cast<float>(180 + line.hz[i] * (1.2 + 7 * mute * line.amp[i]));
    }
    Mono x = Tone(Wave::Saw, f, rng.Uniform());
    Mix(x, Tone(Wave::Saw, Scaled(f, Cents(5)), rng.Uniform()), 0, 0.7);
    Sweep(x, cutoff, 2.2);
    Apply(x, line.amp);
    Saturate(x, 1.6);
    return x;
}

}  // namespace soundgen::band
