// The building blocks every recipe draws on: noise, oscillators, filters, envelopes, modal
// resonators, a room and a mixer. Everything is deterministic: the same seed gives the same
// samples on every machine that runs the same build (no std:: distributions, whose output the
// standard leaves to each library).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace soundgen {

inline constexpr int kRate = 44100;
inline constexpr double kPi = 3.14159265358979323846;

using Mono = std::vector<float>;

struct Stereo {
    Mono l, r;
    std::size_t size() const { return l.size(); }
    void resize(std::size_t n) {
        l.resize(n);
        r.resize(n);
    }
};

std::size_t Samples(double seconds);
double Seconds(std::size_t samples);
double MidiHz(double note);  // 69 = A4 = 440 Hz

// A small fast generator (SplitMix64): its output is fixed by its seed alone.
class Rng {
  public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next();
    double Uniform();                    // [0, 1)
    double Range(double lo, double hi);  // [lo, hi)
    int Int(int lo, int hi);             // [lo, hi]
    double Gauss();                      // mean 0, deviation 1
    bool Chance(double p) { return Uniform() < p; }
    Rng Fork(std::uint64_t salt);  // an independent stream, for one voice of many

  private:
    std::uint64_t state_;
};

// Noise.
Mono WhiteNoise(Rng& rng, double seconds);
Mono PinkNoise(Rng& rng, double seconds);
Mono BrownNoise(Rng& rng, double seconds);

// Oscillators. `freq` is in Hz per sample where a track is given; band-limited saw and square.
enum class Wave { Sine, Saw, Square, Triangle };
Mono Tone(Wave wave, double freq, double seconds, double phase = 0);
Mono Tone(Wave wave, const Mono& freqTrack, double phase = 0);
// A track that glides from f0 to f1 over `seconds`; `curve` 1 is linear, above 1 starts slow.
Mono Glide(double f0, double f1, double seconds, double curve = 1);
// A track that follows points (time in seconds, value), linearly between them, held after.
struct Point {
    double t;
    double v;
};
Mono Line(const std::vector<Point>& points, double seconds);

// Filters: RBJ biquads, and a state-variable filter whose cutoff may move every sample.
class Biquad {
  public:
    static Biquad LowPass(double freq, double q = 0.7071);
    static Biquad HighPass(double freq, double q = 0.7071);
    static Biquad BandPass(double freq, double q);  // peak gain 1
    static Biquad Peak(double freq, double q, double gainDb);
    static Biquad LowShelf(double freq, double gainDb);
    static Biquad HighShelf(double freq, double gainDb);
    float operator()(float x);
    void Run(Mono& x);

  private:
    Biquad(double b0, double b1, double b2, double a1, double a2)
        : b0_(b0), b1_(b1), b2_(b2), a1_(a1), a2_(a2) {}
    double b0_, b1_, b2_, a1_, a2_;
    double z1_ = 0, z2_ = 0;
};
void LowPass(Mono& x, double freq, double q = 0.7071);
void HighPass(Mono& x, double freq, double q = 0.7071);
void BandPass(Mono& x, double freq, double q);
void Peak(Mono& x, double freq, double q, double gainDb);
// Low-pass (or band-pass) with a cutoff that follows `cutoff` (Hz per sample).
enum class SvfMode { Low, Band, High };
void Sweep(Mono& x, const Mono& cutoff, double q, SvfMode mode = SvfMode::Low);

// Envelopes and shaping.
Mono Adsr(double attack, double decay, double sustain, double release, double seconds);
Mono Decay(double t60, double seconds, double attack = 0.002);  // exponential, -60 dB at t60
void Apply(Mono& x, const Mono& envelope);  // multiplies, sample by sample (shorter = zero)
void Gain(Mono& x, double gain);
void Gain(Stereo& x, double gain);
void FadeIn(Mono& x, double seconds);
void FadeIn(Stereo& x, double seconds);
void FadeOut(Mono& x, double seconds);
void FadeOut(Stereo& x, double seconds);
void Saturate(Mono& x, double drive);  // tanh, level kept for small signals
double Peak(const Mono& x);
// Played faster (ratio > 1, higher and shorter) or slower, by linear interpolation.
Mono Varispeed(const Mono& x, double ratio);
Mono Trim(const Mono& x, double from, double seconds);

// A decaying sine added into `x` from sample `from`: `amp` at first, 60 dB under it after `t60`
// seconds, starting at `phase` (radians).
void AddPartial(Mono& x, double hz, double amp, double t60, double phase = 0, std::size_t from = 0);
// Modal synthesis: struck bodies (bells, gongs, glass, wood) as sums of decaying partials.
struct Mode {
    double freq;  // Hz
    double t60;   // seconds to fall by 60 dB
    double amp;
};
Mono Modal(const std::vector<Mode>& modes, double seconds, Rng& rng, double beat = 0);
// A bank of resonators rung by an excitation (a noise burst, a click).
Mono Resonate(const Mono& excitation, const std::vector<Mode>& modes);

// Mixing.
Stereo ToStereo(const Mono& x);
Mono ToMono(const Stereo& x);
void Mix(Mono& dst, const Mono& src, double at, double gain = 1);
// Equal-power pan: -1 left, 0 centre, 1 right.
void Mix(Stereo& dst, const Mono& src, double at, double gain = 1, double pan = 0);
void Mix(Stereo& dst, const Stereo& src, double at, double gain = 1);

// A room: a stereo Freeverb-style reverb, written Room(x, {.size = 0.5, .damp = 0.4, .wet = 0.2}).
struct Space {
    double size;        // 0 .. 1: how long the walls keep the sound
    double damp;        // 0 .. 1: how much of its highs they take
    double wet;         // 0 .. 1: how much of the room is heard (the dry sound is 1 - wet)
    double tail = 1.5;  // seconds added after the sound for the room to ring out
};
Stereo Room(const Stereo& x, const Space& space);
Stereo Room(const Mono& x, const Space& space);
// The power of each frequency bin (n / 2 of them, bin k at k * kRate / n Hz) of the `n` samples
// centred on `centre`, Hann-windowed; `n` a power of two. Zero outside the signal.
std::vector<double> PowerSpectrum(const Mono& x, std::size_t centre, std::size_t n);

// A plain echo: copies of the signal every `delay` seconds, each `feedback` times the last.
void Echo(Mono& x, double delay, double feedback, int repeats);

}  // namespace soundgen
