/*
 * Implements the synthesis toolkit declared in dsp.h: seeded noise, band-limited oscillators,
 * control tracks, biquad and state-variable filters, envelopes, modal partials and resonators,
 * mixing, a Freeverb-style room, a spectrum probe and an echo. Randomness comes only from the
 * caller's Rng, so the output depends on the seed and on the order of the calls that draw from it.
 * Generators return new Mono buffers sized through Samples(); processors change a buffer in place.
 * Control values such as frequency or cutoff travel as per-sample Mono tracks from Glide or Line
 * into Tone and Sweep.
 */
#include "dsp.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>

namespace soundgen {

// Rounds to the nearest sample and maps zero or negative durations to 0: 0.5 s gives 22050 samples
// at 44.1 kHz.
std::size_t Samples(double seconds) {
    return seconds <= 0 ? 0 : static_cast<std::size_t>(std::lround(seconds * kRate));
}

double Seconds(std::size_t samples) { return static_cast<double>(samples) / kRate; }

// Twelve notes per octave around 69: note 81 gives 880 Hz and note 57 gives 220 Hz.
double MidiHz(double note) { return 440.0 * std::pow(2.0, (note - 69) / 12); }

// Every call advances state_ by the same step and scrambles the result, so the stream depends only
// on the seed and on the number of draws taken so far.
std::uint64_t Rng::Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Keeps the top 53 bits, which fill a double's mantissa exactly, so the result lies in [0, 1) and
// never reaches 1.
double Rng::Uniform() { return static_cast<double>(Next() >> 11) * 0x1.0p-53; }

double Rng::Range(double lo, double hi) { return lo + (hi - lo) * Uniform(); }

int Rng::Int(int lo, int hi) {
    return lo + static_cast<int>(Next() % static_cast<std::uint64_t>(hi - lo + 1));
}

// Box-Muller transform; u is floored at 1e-300 so that log never sees 0, which Uniform can return.
double Rng::Gauss() {
    const double u = std::max(Uniform(), 1e-300);
    const double v = Uniform();
    return std::sqrt(-2 * std::log(u)) * std::cos(2 * kPi * v);
}

// Draws one value from this generator, so forking advances the parent; different salts give
// different child seeds from the same parent state.
Rng Rng::Fork(std::uint64_t salt) { return Rng(Next() ^ (salt * 0xD6E8FEB86659FD93ULL)); }

Mono WhiteNoise(Rng& rng, double seconds) {
    Mono x(Samples(seconds));
    for (float& s : x) s = static_cast<float>(rng.Range(-1, 1));
    return x;
}

Mono PinkNoise(Rng& rng, double seconds) {
    // Paul Kellet's economy filter over white noise.
    Mono x(Samples(seconds));
    double b0 = 0, b1 = 0, b2 = 0;
    for (float& s : x) {
        const double w = rng.Range(-1, 1);
        b0 = 0.99765 * b0 + w * 0.0990460;
        b1 = 0.96300 * b1 + w * 0.2965164;
        b2 = 0.57000 * b2 + w * 1.0526913;
        s = static_cast<float>((b0 + b1 + b2 + w * 0.1848) * 0.25);
    }
    return x;
}

// A leaky integrator of white noise: dividing by 1.02 pulls v back toward zero so it cannot drift
// away, and the factor 3.5 restores a usable level.
Mono BrownNoise(Rng& rng, double seconds) {
    Mono x(Samples(seconds));
    double v = 0;
    for (float& s : x) {
        v = (v + 0.02 * rng.Range(-1, 1)) / 1.02;
        s = static_cast<float>(v * 3.5);
    }
    return x;
}

namespace {
// Correction for a step in a waveform whose phase t is in [0, 1) and which advances dt per sample.
// Within one sample after the wrap it returns a value rising from -1 to 0, and within one sample
// before it a value rising from 0 to 1. Elsewhere it returns 0.
double PolyBlep(double t, double dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1;
    }
    if (t > 1 - dt) {
        t = (t - 1) / dt;
        return t * t + t + t + 1;
    }
    return 0;
}
}  // namespace

// Phase p is kept in [0, 1). dt is the per-sample phase step, clamped to [0, 0.49] so that
// negative frequencies stall the oscillator instead of running it backwards. Triangle state
// carries over between samples, so the output depends on the whole track and not on each frequency
// alone.
Mono Tone(Wave wave, const Mono& freqTrack, double phase) {
    Mono x(freqTrack.size());
    double p = phase - std::floor(phase);
    double tri = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double dt = std::clamp(static_cast<double>(freqTrack[i]) / kRate, 0.0, 0.49);
        double v = 0;
        switch (wave) {
            case Wave::Sine:
                v = std::sin(2 * kPi * p);
                break;
            case Wave::Saw:
                v = 2 * p - 1 - PolyBlep(p, dt);
                break;
            case Wave::Square:
            case Wave::Triangle: {
                // q is the phase shifted by half a period, so the square's falling edge at p = 0.5
                // gets its own correction, with the opposite sign.
                double q = p + 0.5;
                q -= std::floor(q);
                v = (p < 0.5 ? 1.0 : -1.0) + PolyBlep(p, dt) - PolyBlep(q, dt);
                if (wave == Wave::Triangle) {
                    // A leaky integral of the square.
                    tri = dt * v * 4 + (1 - dt * 0.05) * tri;
                    v = tri;
                }
                break;
            }
        }
        x[i] = static_cast<float>(v);
        p += dt;
        p -= std::floor(p);
    }
    return x;
}

Mono Tone(Wave wave, double freq, double seconds, double phase) {
    return Tone(wave, Mono(Samples(seconds), static_cast<float>(freq)), phase);
}

// t runs from 0 at the first sample to exactly 1 at the last; with curve 2 the midpoint is a
// quarter of the way, for example 100 Hz to 500 Hz gives 200 Hz there.
Mono Glide(double f0, double f1, double seconds, double curve) {
    Mono x(Samples(seconds));
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t =
            x.size() > 1 ? static_cast<double>(i) / static_cast<double>(x.size() - 1) : 0;
        x[i] = static_cast<float>(f0 + (f1 - f0) * std::pow(t, curve));
    }
    return x;
}

// Points must be sorted by time, because k only moves forward as t grows. Before the first point
// the track holds the first value, and after the last it holds the last. When two points share a
// time, the track jumps to the later value.
Mono Line(const std::vector<Point>& points, double seconds) {
    Mono x(Samples(seconds));
    if (points.empty()) return x;
    std::size_t k = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = Seconds(i);
        while (k + 1 < points.size() && points[k + 1].t <= t) ++k;
        double v = points[k].v;
        if (t < points.front().t) {
            v = points.front().v;
        } else if (k + 1 < points.size()) {
            const Point& a = points[k];
            const Point& b = points[k + 1];
            const double span = b.t - a.t;
            // Example: points (0, 0) and (1, 10) give 5 at t = 0.5. A zero span takes b.v, which
            // avoids a division by zero.
            v = span > 0 ? a.v + (b.v - a.v) * (t - a.t) / span : b.v;
        }
        x[i] = static_cast<float>(v);
    }
    return x;
}

namespace {
// Holds unnormalised RBJ coefficients. Each factory divides all of them by a0 so that the filter's
// recurrence can omit a0.
struct Coefficients {
    double b0, b1, b2, a0, a1, a2;
};
}  // namespace

namespace {
// Clamps the frequency to [1 Hz, 0.49 * kRate] before converting it to radians per sample, so that
// out-of-range cutoffs still give a usable filter.
double Omega(double freq) { return 2 * kPi * std::clamp(freq, 1.0, kRate * 0.49) / kRate; }
}  // namespace

Biquad Biquad::LowPass(double freq, double q) {
    const double w = Omega(freq), cw = std::cos(w), al = std::sin(w) / (2 * q);
    const Coefficients c{(1 - cw) / 2, 1 - cw, (1 - cw) / 2, 1 + al, -2 * cw, 1 - al};
    return Biquad(c.b0 / c.a0, c.b1 / c.a0, c.b2 / c.a0, c.a1 / c.a0, c.a2 / c.a0);
}

Biquad Biquad::HighPass(double freq, double q) {
    const double w = Omega(freq), cw = std::cos(w), al = std::sin(w) / (2 * q);
    const Coefficients c{(1 + cw) / 2, -(1 + cw), (1 + cw) / 2, 1 + al, -2 * cw, 1 - al};
    return Biquad(c.b0 / c.a0, c.b1 / c.a0, c.b2 / c.a0, c.a1 / c.a0, c.a2 / c.a0);
}

Biquad Biquad::BandPass(double freq, double q) {
    const double w = Omega(freq), cw = std::cos(w), al = std::sin(w) / (2 * q);
    const Coefficients c{al, 0, -al, 1 + al, -2 * cw, 1 - al};
    return Biquad(c.b0 / c.a0, c.b1 / c.a0, c.b2 / c.a0, c.a1 / c.a0, c.a2 / c.a0);
}

// a = 10^(gainDb / 40), so the gain at the centre, a squared, equals the requested dB: 6 dB gives
// a ≈ 1.41 and about twice the level at freq.
Biquad Biquad::Peak(double freq, double q, double gainDb) {
    const double a = std::pow(10, gainDb / 40), w = Omega(freq), cw = std::cos(w),
                 al = std::sin(w) / (2 * q);
    const Coefficients c{1 + al * a, -2 * cw, 1 - al * a, 1 + al / a, -2 * cw, 1 - al / a};
    return Biquad(c.b0 / c.a0, c.b1 / c.a0, c.b2 / c.a0, c.a1 / c.a0, c.a2 / c.a0);
}

Biquad Biquad::LowShelf(double freq, double gainDb) {
    const double a = std::pow(10, gainDb / 40), w = Omega(freq), cw = std::cos(w),
                 al = std::sin(w) / 2 * std::sqrt(2.0), sa = 2 * std::sqrt(a) * al;
    const Coefficients c{a * ((a + 1) - (a - 1) * cw + sa), 2 * a * ((a - 1) - (a + 1) * cw),
                         a * ((a + 1) - (a - 1) * cw - sa), (a + 1) + (a - 1) * cw + sa,
                         -2 * ((a - 1) + (a + 1) * cw),     (a + 1) + (a - 1) * cw - sa};
    return Biquad(c.b0 / c.a0, c.b1 / c.a0, c.b2 / c.a0, c.a1 / c.a0, c.a2 / c.a0);
}

Biquad Biquad::HighShelf(double freq, double gainDb) {
    const double a = std::pow(10, gainDb / 40), w = Omega(freq), cw = std::cos(w),
                 al = std::sin(w) / 2 * std::sqrt(2.0), sa = 2 * std::sqrt(a) * al;
    const Coefficients c{a * ((a + 1) + (a - 1) * cw + sa), -2 * a * ((a - 1) + (a + 1) * cw),
                         a * ((a + 1) + (a - 1) * cw - sa), (a + 1) - (a - 1) * cw + sa,
                         2 * ((a - 1) - (a + 1) * cw),      (a + 1) - (a - 1) * cw - sa};
    return Biquad(c.b0 / c.a0, c.b1 / c.a0, c.b2 / c.a0, c.a1 / c.a0, c.a2 / c.a0);
}

// z1_ and z2_ persist between calls, so running one Biquad over two buffers continues the same
// filter. The free functions below build a fresh filter each time, starting from silence.
float Biquad::operator()(float x) {
    // Transposed direct form II.
    const double y = b0_ * x + z1_;
    z1_ = b1_ * x - a1_ * y + z2_;
    z2_ = b2_ * x - a2_ * y;
    return static_cast<float>(y);
}

void Biquad::Run(Mono& x) {
    for (float& s : x) s = (*this)(s);
}

void LowPass(Mono& x, double freq, double q) { Biquad::LowPass(freq, q).Run(x); }
void HighPass(Mono& x, double freq, double q) { Biquad::HighPass(freq, q).Run(x); }
void BandPass(Mono& x, double freq, double q) { Biquad::BandPass(freq, q).Run(x); }
void Peak(Mono& x, double freq, double q, double gainDb) { Biquad::Peak(freq, q, gainDb).Run(x); }

void Sweep(Mono& x, const Mono& cutoff, double q, SvfMode mode) {
    // Chamberlin's state-variable filter, run twice per sample for stability at high cutoffs.
    // Its coefficient 2 sin(a) is taken by series (a stays under 0.35, where three terms are
    // exact to a millionth): the band's instruments run it on every note.
    double low = 0, band = 0;
    // Damping is the reciprocal of q, with q floored at 0.5, so damp never exceeds 2.
    const double damp = 1 / std::max(q, 0.5);
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Past the end of the cutoff track, the last value is held; an empty track filters at 1000
        // Hz.
        const double fc = i < cutoff.size() ? cutoff[i] : (cutoff.empty() ? 1000.0 : cutoff.back());
        // The cutoff is clamped to [10 Hz, 0.22 * kRate]. Example: 1000 Hz gives a = pi * 1000 /
        // 88200 ≈ 0.0356. The denominator doubles kRate because the filter runs two passes per
        // sample.
        const double a = kPi * std::clamp(fc, 10.0, kRate * 0.22) / (2.0 * kRate), a2 = a * a;
        const double f = 2 * a * (1 - a2 / 6 * (1 - a2 / 20));
        double high = 0;
        for (int pass = 0; pass < 2; ++pass) {
            low += f * band;
            high = x[i] - low - damp * band;
            band += f * high;
        }
        x[i] = static_cast<float>(mode == SvfMode::Low ? low : mode == SvfMode::Band ? band : high);
    }
}

// hold is never earlier than the end of the decay, and the buffer is lengthened when needed.
// Example: attack 0.1, decay 0.2, release 0.5 and seconds 0.6 give hold 0.3 and a 0.8 s envelope.
Mono Adsr(double attack, double decay, double sustain, double release, double seconds) {
    const double hold = std::max(seconds - release, attack + decay);
    return Line(
        {{0, 0}, {attack, 1}, {attack + decay, sustain}, {hold, sustain}, {hold + release, 0}},
        std::max(seconds, hold + release));
}

Mono Decay(double t60, double seconds, double attack) {
    Mono x(Samples(seconds));
    // k = ln(1000) / t60, so exp(-k * t60) is 1/1000, which is -60 dB. t60 is floored at 0.1 ms.
    const double k = std::log(1000.0) / std::max(t60, 1e-4);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = Seconds(i);
        const double a = attack > 0 ? std::min(1.0, t / attack) : 1.0;
        x[i] = static_cast<float>(a * std::exp(-k * t));
    }
    return x;
}

void Apply(Mono& x, const Mono& envelope) {
    // Samples beyond the end of the envelope are multiplied by zero, which silences them.
    for (std::size_t i = 0; i < x.size(); ++i) x[i] *= i < envelope.size() ? envelope[i] : 0.0f;
}

void Gain(Mono& x, double gain) {
    for (float& s : x) s = static_cast<float>(s * gain);
}

void Gain(Stereo& x, double gain) {
    Gain(x.l, gain);
    Gain(x.r, gain);
}

// Uses a sine-squared curve: the first sample is multiplied by 0, and the gain rises to just under
// 1 at sample n - 1. The fade never runs past the buffer.
void FadeIn(Mono& x, double seconds) {
    const std::size_t n = std::min(x.size(), Samples(seconds));
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(n);
        x[i] = static_cast<float>(x[i] * std::sin(t * kPi / 2) * std::sin(t * kPi / 2));
    }
}

// Mirrors FadeIn from the end, so the very last sample becomes 0.
void FadeOut(Mono& x, double seconds) {
    const std::size_t n = std::min(x.size(), Samples(seconds));
    for (std::size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(n);
        float& s = x[x.size() - 1 - i];
        s = static_cast<float>(s * std::sin(t * kPi / 2) * std::sin(t * kPi / 2));
    }
}

void FadeIn(Stereo& x, double seconds) {
    FadeIn(x.l, seconds);
    FadeIn(x.r, seconds);
}

void FadeOut(Stereo& x, double seconds) {
    FadeOut(x.l, seconds);
    FadeOut(x.r, seconds);
}

void Saturate(Mono& x, double drive) {
    // For small s, tanh(s * drive) / drive is close to s, and the output magnitude never exceeds 1
    // / drive.
    for (float& s : x) s = static_cast<float>(std::tanh(s * drive) / drive);
}

// Largest absolute sample value; an empty buffer gives 0.
double Peak(const Mono& x) {
    double p = 0;
    for (float s : x) p = std::max(p, static_cast<double>(std::fabs(s)));
    return p;
}

Mono Varispeed(const Mono& x, double ratio) {
    if (x.empty() || ratio <= 0) return {};
    // The new length is truncated: 100 samples at ratio 2 give 50, where output sample i reads
    // source position 2i.
    const auto n = static_cast<std::size_t>(static_cast<double>(x.size()) / ratio);
    Mono y(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double pos = static_cast<double>(i) * ratio;
        const auto k = static_cast<std::size_t>(pos);
        const double f = pos - static_cast<double>(k);
        // Reads at k and k + 1 are clamped to the last sample, so the interpolation never reads
        // past the end.
        const float a = x[std::min(k, x.size() - 1)];
        const float b = x[std::min(k + 1, x.size() - 1)];
        y[i] = static_cast<float>(a + (b - a) * f);
    }
    return y;
}

Mono Trim(const Mono& x, double from, double seconds) {
    // Both bounds are clamped to the buffer, so a start past the end gives an empty result rather
    // than an invalid range.
    const std::size_t a = std::min(x.size(), Samples(from));
    const std::size_t b = std::min(x.size(), a + Samples(seconds));
    return Mono(x.begin() + static_cast<std::ptrdiff_t>(a),
                x.begin() + static_cast<std::ptrdiff_t>(b));
}

void AddPartial(Mono& x, double hz, double amp, double t60, double phase, std::size_t from) {
    // A phasor rotated and shrunk a little every sample: exact in pitch, and no sine to take.
    if (hz <= 0 || hz >= kRate * 0.45 || amp == 0) return;
    const double w = 2 * kPi * hz / kRate;
    // r is the per-sample shrink factor, chosen so that r raised to t60 * kRate equals 1/1000.
    // Multiplying by (c + i s) each sample rotates the phasor by w and scales it by r.
    const double r = std::exp(-std::log(1000.0) / (std::max(t60, 1e-3) * kRate));
    const double c = r * std::cos(w), s = r * std::sin(w);
    double re = amp * std::cos(phase), im = amp * std::sin(phase);
    const double floor = std::fabs(amp) * 1e-5;
    for (std::size_t i = from; i < x.size(); ++i) {
        // The imaginary part, amp * sin(phase) at the start, is what is written, so phase 0 begins
        // at zero.
        x[i] += static_cast<float>(im);
        const double nr = re * c - im * s;
        im = re * s + im * c;
        re = nr;
        // Every 1024 samples, the loop stops once the partial has fallen 100 dB below amp, which
        // spares the rest of a long buffer.
        if ((i & 1023) == 0 && std::fabs(re) + std::fabs(im) < floor) break;
    }
}

Mono Modal(const std::vector<Mode>& modes, double seconds, Rng& rng, double beat) {
    Mono x(Samples(seconds));
    for (const Mode& m : modes) {
        // Modes skipped here draw nothing from rng, so the random phases of later modes depend on
        // which modes are kept.
        if (m.freq >= kRate * 0.45) continue;
        const double phase = rng.Uniform() * 2 * kPi;
        if (beat <= 0) {
            AddPartial(x, m.freq, m.amp, m.t60, phase);
            continue;
        }
        // The level swells and sinks by 35 % `b` times a second: the mode and two faint
        // neighbours `b` Hz either side of it.
        const double b = rng.Range(0.3, 1.0) * beat;
        // Two sidebands of 0.0875 in phase add up to 0.175, so the level beats between 1.0 and
        // 0.65 around the 0.825 centre.
        AddPartial(x, m.freq, 0.825 * m.amp, m.t60, phase);
        AddPartial(x, m.freq + b, 0.0875 * m.amp, m.t60, phase);
        AddPartial(x, m.freq - b, 0.0875 * m.amp, m.t60, phase);
    }
    return x;
}

Mono Resonate(const Mono& excitation, const std::vector<Mode>& modes) {
    // Two-pole resonators, each normalised to unit gain at its centre.
    double longest = 0;
    for (const Mode& m : modes) longest = std::max(longest, m.t60);
    // Adds the longest t60 so that the slowest resonator can ring out after the excitation ends.
    Mono y(excitation.size() + Samples(longest));
    for (const Mode& m : modes) {
        if (m.freq >= kRate * 0.45) continue;
        // Pole radius from the same -60 dB rule as AddPartial. Each mode filters the whole
        // excitation independently and is summed into y.
        const double r = std::exp(-std::log(1000.0) / (std::max(m.t60, 1e-4) * kRate));
        const double w = 2 * kPi * m.freq / kRate;
        const double a1 = -2 * r * std::cos(w), a2 = r * r;
        const double g = (1 - r) * m.amp * 2;
        double y1 = 0, y2 = 0;
        for (std::size_t i = 0; i < y.size(); ++i) {
            const double in = i < excitation.size() ? excitation[i] : 0.0;
            const double out = g * in - a1 * y1 - a2 * y2;
            y2 = y1;
            y1 = out;
            y[i] += static_cast<float>(out);
        }
    }
    return y;
}

Stereo ToStereo(const Mono& x) { return Stereo{x, x}; }

Mono ToMono(const Stereo& x) {
    Mono y(x.size());
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = 0.5f * (x.l[i] + x.r[i]);
    return y;
}

// Grows dst to fit the source placed at sample Samples(at); a negative `at` places it at the
// start.
void Mix(Mono& dst, const Mono& src, double at, double gain) {
    const std::size_t start = Samples(at);
    if (dst.size() < start + src.size()) dst.resize(start + src.size());
    for (std::size_t i = 0; i < src.size(); ++i)
        dst[start + i] += static_cast<float>(src[i] * gain);
}

void Mix(Stereo& dst, const Mono& src, double at, double gain, double pan) {
    // angle runs from 0 (left) to pi/2 (right). At centre, cos and sin are both 0.707, and the
    // sqrt(2) factor restores unity on each side, so hard left gets 1.41 on l and 0 on r.
    const double angle = (std::clamp(pan, -1.0, 1.0) + 1) * kPi / 4;
    Mix(dst.l, src, at, gain * std::cos(angle) * std::sqrt(2.0));
    Mix(dst.r, src, at, gain * std::sin(angle) * std::sqrt(2.0));
    const std::size_t n = std::max(dst.l.size(), dst.r.size());
    // Equalises the channel lengths, because Stereo::size reads only l.
    dst.resize(n);
}

void Mix(Stereo& dst, const Stereo& src, double at, double gain) {
    Mix(dst.l, src.l, at, gain);
    Mix(dst.r, src.r, at, gain);
    dst.resize(std::max(dst.l.size(), dst.r.size()));
}

namespace {
// Freeverb's comb and all-pass filters, tuned for 44.1 kHz.
class Comb {
  public:
    explicit Comb(std::size_t n) : buf_(n) {}
    // A feedback comb with a one-pole low-pass in its loop: store_ smooths the delayed output by
    // damp before it is fed back, so higher damp darkens the tail.
    double operator()(double in, double feedback, double damp) {
        const double out = buf_[i_];
        store_ = out * (1 - damp) + store_ * damp;
        buf_[i_] = in + store_ * feedback;
        i_ = (i_ + 1) % buf_.size();
        return out;
    }

  private:
    std::vector<double> buf_;
    std::size_t i_ = 0;
    double store_ = 0;
};

class AllPass {
  public:
    explicit AllPass(std::size_t n) : buf_(n) {}
    // The delay line is fed back at a fixed 0.5. Output is the delayed value minus the input.
    double operator()(double in) {
        const double b = buf_[i_];
        buf_[i_] = in + b * 0.5;
        i_ = (i_ + 1) % buf_.size();
        return b - in;
    }

  private:
    std::vector<double> buf_;
    std::size_t i_ = 0;
};
}  // namespace

Stereo Room(const Stereo& x, const Space& space) {
    constexpr std::array<std::size_t, 8> kCombs{1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    constexpr std::array<std::size_t, 4> kAllPasses{556, 441, 341, 225};
    // Right-channel delays are 23 samples longer than the left ones, which decorrelates the two
    // channels.
    constexpr std::size_t kSpread = 23;
    std::vector<Comb> combL, combR;
    std::vector<AllPass> apL, apR;
    for (std::size_t n : kCombs) {
        combL.emplace_back(n);
        combR.emplace_back(n + kSpread);
    }
    for (std::size_t n : kAllPasses) {
        apL.emplace_back(n);
        apR.emplace_back(n + kSpread);
    }
    // size maps to comb feedback from 0.7 to 0.98, and damp to 0 to 0.4. Both are clamped so that
    // the loop gain stays below 1.
    const double feedback = 0.7 + 0.28 * std::clamp(space.size, 0.0, 1.0);
    const double d = 0.4 * std::clamp(space.damp, 0.0, 1.0);
    const double wet = space.wet;
    Stereo y;
    y.resize(x.size() + Samples(space.tail));
    for (std::size_t i = 0; i < y.size(); ++i) {
        const double inL = i < x.size() ? x.l[i] : 0.0;
        const double inR = i < x.size() ? x.r[i] : 0.0;
        // Both channels feed one mono sum, scaled down because eight combs add up their outputs.
        // The wet path is then lifted by 3 at the output.
        const double in = (inL + inR) * 0.015;
        double outL = 0, outR = 0;
        for (std::size_t c = 0; c < combL.size(); ++c) {
            outL += combL[c](in, feedback, d);
            outR += combR[c](in, feedback, d);
        }
        for (std::size_t a = 0; a < apL.size(); ++a) {
            outL = apL[a](outL);
            outR = apR[a](outR);
        }
        y.l[i] = static_cast<float>(inL * (1 - wet) + outL * wet * 3);
        y.r[i] = static_cast<float>(inR * (1 - wet) + outR * wet * 3);
    }
    return y;
}

Stereo Room(const Mono& x, const Space& space) { return Room(ToStereo(x), space); }

namespace {
// In-place iterative radix-2 forward transform; n must be a power of two. The first loop applies
// the bit-reversal permutation, and the second performs butterflies of doubling length.
void Fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2 * kPi / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> wk = 1;
            for (std::size_t k = 0; k < len / 2; ++k, wk *= w) {
                const std::complex<double> u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
            }
        }
    }
}
}  // namespace

std::vector<double> PowerSpectrum(const Mono& x, std::size_t centre, std::size_t n) {
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t at = centre + i;
        // The window starts n/2 samples before centre. Checking at >= n/2 first keeps the unsigned
        // subtraction from wrapping, and positions outside the signal read as 0. Example: n = 1024
        // and centre 0 leave the first 512 inputs zero.
        const double s = at >= n / 2 && at - n / 2 < x.size() ? x[at - n / 2] : 0.0;
        a[i] =
            s * (0.5 - 0.5 * std::cos(2 * kPi * static_cast<double>(i) / static_cast<double>(n)));
    }
    Fft(a);
    std::vector<double> power(n / 2);
    // Keeps only the first n/2 bins, each as squared magnitude.
    for (std::size_t k = 0; k < n / 2; ++k) power[k] = std::norm(a[k]);
    return power;
}

void Echo(Mono& x, double delay, double feedback, int repeats) {
    // Echoes copy the original signal, not the growing result, so each repeat is one clean copy.
    // With feedback 0.5 and 3 repeats, the gains are 0.5, 0.25 and 0.125 at 1, 2 and 3 delays, and
    // x grows to hold them.
    const Mono dry = x;
    double g = 1;
    for (int k = 1; k <= repeats; ++k) {
        g *= feedback;
        Mix(x, dry, delay * k, g);
    }
}

}  // namespace soundgen
