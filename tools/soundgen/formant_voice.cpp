#include "formant_voice.h"

#include <algorithm>
#include <cmath>

namespace soundgen {

namespace {

// Averages of measured vowels (men, women, children), with a fourth and fifth formant added.
struct Table {
    double f[6][3];
    double f4, f5;
    double bwScale;
};

// Rows: a, e, i, o, u, schwa.
constexpr Table kMan{{{730, 1090, 2440},
                      {530, 1840, 2480},
                      {270, 2290, 3010},
                      {570, 840, 2410},
                      {300, 870, 2240},
                      {520, 1190, 2390}},
                     3350,
                     3850,
                     1.0};
constexpr Table kWoman{{{850, 1220, 2810},
                        {610, 2330, 2990},
                        {310, 2790, 3310},
                        {590, 920, 2710},
                        {370, 950, 2670},
                        {600, 1400, 2780}},
                       3900,
                       4600,
                       1.15};
constexpr Table kChild{{{1030, 1370, 3170},
                        {690, 2610, 3570},
                        {370, 3200, 3730},
                        {680, 1060, 3180},
                        {430, 1170, 3260},
                        {700, 1590, 3360}},
                       4300,
                       5100,
                       1.3};

const Table& TableOf(Talker t) {
    switch (t) {
        case Talker::Man:
            return kMan;
        case Talker::Woman:
            return kWoman;
        case Talker::Child:
            break;
    }
    return kChild;
}

// A Klatt resonator: two poles, unity gain at 0 Hz, its coefficients free to move.
struct Resonator {
    double a = 1, b = 0, c = 0, y1 = 0, y2 = 0;
    void Set(double freq, double bw) {
        freq = std::clamp(freq, 20.0, kRate * 0.45);
        const double r = std::exp(-kPi * bw / kRate);
        c = -r * r;
        b = 2 * r * std::cos(2 * kPi * freq / kRate);
        a = 1 - b - c;
    }
    double operator()(double x) {
        const double y = a * x + b * y1 + c * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// A track read sample by sample: its points, or a constant where it has none.
class Reader {
  public:
    Reader(const std::vector<Point>& points, double fallback, double seconds) {
        if (points.empty()) {
            constant_ = fallback;
        } else {
            x_ = Line(points, seconds);
        }
    }
    explicit Reader(Mono track) : x_(std::move(track)) {}
    double operator[](std::size_t i) const {
        if (x_.empty()) return constant_;
        return x_[std::min(i, x_.size() - 1)];
    }

  private:
    Mono x_;
    double constant_ = 0;
};

Formants FormantsAt(const std::vector<FormantKey>& keys, double t) {
    if (keys.empty()) return VowelOf(Vowel::Schwa, Talker::Man);
    if (t <= keys.front().t) return keys.front().formants;
    for (std::size_t k = 0; k + 1 < keys.size(); ++k) {
        const FormantKey& a = keys[k];
        const FormantKey& b = keys[k + 1];
        if (t < b.t) {
            const double span = b.t - a.t;
            return span > 0 ? Blend(a.formants, b.formants, (t - a.t) / span) : b.formants;
        }
    }
    return keys.back().formants;
}

}  // namespace

Formants VowelOf(Vowel vowel, Talker talker) {
    const Table& tb = TableOf(talker);
    const auto row = static_cast<std::size_t>(vowel);
    Formants f{};
    f.freq = {tb.f[row][0], tb.f[row][1], tb.f[row][2], tb.f4, tb.f5};
    const std::array<double, 5> bw{70, 95, 140, 200, 260};
    for (std::size_t k = 0; k < 5; ++k) f.bw[k] = bw[k] * tb.bwScale;
    // Close vowels have narrower first formants, open ones wider.
    f.bw[0] *= 0.7 + f.freq[0] / 1800;
    return f;
}

double UsualF0(Talker talker) {
    switch (talker) {
        case Talker::Man:
            return 115;
        case Talker::Woman:
            return 210;
        case Talker::Child:
            break;
    }
    return 290;
}

Formants Blend(const Formants& a, const Formants& b, double t) {
    Formants f{};
    for (std::size_t k = 0; k < 5; ++k) {
        f.freq[k] = a.freq[k] + (b.freq[k] - a.freq[k]) * t;
        f.bw[k] = a.bw[k] + (b.bw[k] - a.bw[k]) * t;
    }
    return f;
}

Formants Scaled(const Formants& f, double factor) {
    Formants g = f;
    for (std::size_t k = 0; k < 5; ++k) {
        g.freq[k] *= factor;
        g.bw[k] *= std::sqrt(factor);
    }
    return g;
}

Mono Voice(const VoiceTrack& v, Rng& rng) {
    const double seconds = std::max(v.seconds, 0.0);
    Mono out(Samples(seconds));
    const Reader f0 = v.pitch.empty() ? Reader(v.f0, 150, seconds) : Reader(v.pitch);
    const Reader amp(v.amp, 1, seconds), voicing(v.voicing, 1, seconds),
        breath(v.breath, 0.15, seconds), tension(v.tension, 0.5, seconds), hiss(v.hiss, 0, seconds);

    std::array<Resonator, 5> cascade;
    std::array<Resonator, 3> parallel;  // on formants 3 to 5
    // What the five formants leave above the fifth: the source itself, high-passed, as the
    // higher resonances of a real tract would pass it.
    Biquad upper1 = Biquad::HighPass(4000, 0.6), upper2 = Biquad::HighPass(4000, 0.6),
           upper3 = Biquad::LowPass(9000, 0.6);
    constexpr std::size_t kBlock = 32;  // formants are moved this often

    double phase = 0;  // within the glottal period, 0 .. 1
    double periodScale = 1, pulseGain = 1;
    bool weak = false;
    double wander = 0, wanderTarget = 0;
    double tiltState = 0, aspState = 0, hissState1 = 0, hissState2 = 0;
    double radiation = 0;
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i % kBlock == 0) {
            const Formants f = FormantsAt(v.vowels, Seconds(i));
            for (std::size_t k = 0; k < 5; ++k) cascade[k].Set(f.freq[k], f.bw[k]);
            for (std::size_t k = 0; k < 3; ++k) parallel[k].Set(f.freq[k + 2], f.bw[k + 2] * 1.5);
            // The slow wander of the pitch: a new aim every block, approached smoothly.
            if (i % (kBlock * 64) == 0) wanderTarget = rng.Gauss() * v.flutter;
        }
        wander += (wanderTarget - wander) * 0.00005;
        const double t = Seconds(i);
        double hz = std::max(f0[i], 20.0) * (1 + wander);
        if (v.vibratoHz > 0 && v.vibratoDepth != 0)
            hz *= std::pow(2.0, v.vibratoDepth / 12 * std::sin(2 * kPi * v.vibratoHz * t));
        const double dt = std::min(hz * periodScale / kRate, 0.45);

        const double ten = std::clamp(tension[i], 0.0, 1.0);
        const double br = std::clamp(breath[i], 0.0, 1.0);
        // A lax, breathy voice keeps the folds open longer; a pressed one closes them sharply.
        const double open = std::clamp(0.75 - 0.35 * ten + 0.15 * br, 0.3, 0.9);

        // The derivative of the glottal flow (KLGLOTT88): 2x - 3x^2 while open, then the sharp
        // closure, smoothed by a band-limited step (polyBLEP) to keep it from aliasing.
        double pulse = 0;
        if (phase < open) {
            const double x = phase / open;
            pulse = 2 * x - 3 * x * x;
        }
        const double d = (phase - open) / dt;
        if (d >= 0 && d < 1) {
            pulse += 0.5 * (2 * d - d * d - 1);
        } else if (d > -1 && d < 0) {
            pulse += 0.5 * (d * d + 2 * d + 1);
        }
        pulse *= pulseGain * (weak ? 1 - v.diplophonia : 1.0);

        // Spectral tilt: a lax voice loses its upper harmonics.
        const double tiltHz = 1200 + 9000 * ten * ten + 1500 * ten;
        const double tiltK = 1 - std::exp(-2 * kPi * tiltHz / kRate);
        tiltState += (pulse - tiltState) * tiltK;
        // Each pulse carries its energy: a low voice has fewer of them, and is made up for.
        const double perPulse = std::clamp(std::sqrt(150 / hz), 0.6, 1.6);
        const double voiced = tiltState * (0.4 + 0.6 * ten) * perPulse;

        // Breath: white noise, a little darkened, stronger while the folds are open.
        const double white = rng.Range(-1, 1);
        aspState += (white - aspState) * 0.6;
        const double openMod = phase < open ? 1.0 : 0.45;
        const double vc = std::clamp(voicing[i], 0.0, 1.0);
        const double asp = aspState * (vc * br * openMod * 0.7 + (1 - vc) * 0.9);

        const double source = amp[i] * (vc * voiced * 5 + asp);
        double y = source;
        for (Resonator& r : cascade) y = r(y);
        // The lips radiate the difference, which lifts the highs 6 dB per octave.
        const double radiated = y - radiation;
        radiation = y;

        double h = hiss[i];
        double par = 0;
        if (h > 0) {
            hissState1 += (white - hissState1) * 0.9;
            hissState2 = white - hissState1;  // a bright noise
            const double n = hissState2 * h * amp[i];
            par = parallel[0](n) * 0.6 - parallel[1](n) * 0.8 + parallel[2](n) * 0.5;
        } else {
            for (Resonator& r : parallel) r(0);
        }
        const double upper =
            upper3(upper2(upper1(static_cast<float>(amp[i] * (vc * voiced * 5 + asp * 0.25)))));
        out[i] = static_cast<float>(radiated + upper * (0.15 + 0.6 * ten) + par * 0.06);

        phase += dt;
        if (phase >= 1) {
            phase -= std::floor(phase);
            periodScale = 1 / (1 + v.jitter * std::clamp(rng.Gauss(), -3.0, 3.0));
            pulseGain = std::max(0.0, 1 + v.shimmer * std::clamp(rng.Gauss(), -3.0, 3.0));
            weak = !weak;
        }
    }
    return out;
}

}  // namespace soundgen
