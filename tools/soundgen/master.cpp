#include "master.h"

#include <ebur128.h>
#include <lame/lame.h>
#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <stdexcept>

namespace soundgen {

namespace {
double Db(double v) { return v > 0 ? 20 * std::log10(v) : -200; }
double Linear(double db) { return std::pow(10.0, db / 20); }

bool IsMono(const Stereo& x) { return x.l == x.r; }

// Stereo-linked look-ahead limiter: no sample above `ceiling`, gain falls before a peak and
// comes back over `release` seconds.
void Limit(Stereo& x, double ceiling, double release = 0.08) {
    const std::size_t n = x.size();
    const std::size_t look = Samples(0.003);
    std::vector<double> want(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double p = std::max(std::fabs(x.l[i]), std::fabs(x.r[i]));
        want[i] = p > ceiling ? ceiling / p : 1.0;
    }
    // The smallest gain wanted within the look-ahead window on either side (a monotonic deque).
    std::vector<double> lowest(n);
    std::deque<std::size_t> q;
    for (std::size_t i = 0; i < n + look; ++i) {
        if (i < n) {
            while (!q.empty() && want[q.back()] >= want[i]) q.pop_back();
            q.push_back(i);
        }
        if (i >= look) {
            const std::size_t c = i - look;
            while (!q.empty() && q.front() + 2 * look < c + look) q.pop_front();
            lowest[c] = q.empty() ? 1.0 : want[q.front()];
        }
    }
    const double back = 1 - std::exp(-1.0 / (release * kRate));
    double g = 1;
    std::vector<double> held(n);
    for (std::size_t i = 0; i < n; ++i) {
        g = lowest[i] < g ? lowest[i] : g + (lowest[i] - g) * back;
        held[i] = g;
    }
    // A short average smooths the fall; the window minimum above keeps it under the peak.
    double sum = 0;
    std::vector<double> smooth(n);
    const std::size_t w = std::max<std::size_t>(look, 1);
    for (std::size_t i = 0; i < n + w / 2; ++i) {
        if (i < n) sum += held[i];
        if (i >= w) sum -= held[i - w];
        if (i >= w / 2 && i - w / 2 < n)
            smooth[i - w / 2] = sum / static_cast<double>(std::min(i + 1, w));
    }
    for (std::size_t i = 0; i < n; ++i) {
        const double gain = smooth[i];
        x.l[i] = static_cast<float>(x.l[i] * gain);
        x.r[i] = static_cast<float>(x.r[i] * gain);
        // Whatever the smoothing let through is cut at the ceiling.
        x.l[i] = static_cast<float>(std::clamp<double>(x.l[i], -ceiling, ceiling));
        x.r[i] = static_cast<float>(std::clamp<double>(x.r[i], -ceiling, ceiling));
    }
}

std::string Encode(const Stereo& x) {
    const bool mono = IsMono(x);
    std::unique_ptr<lame_global_flags, decltype(&lame_close)> lame(lame_init(), &lame_close);
    lame_set_in_samplerate(lame.get(), kRate);
    lame_set_out_samplerate(lame.get(), kRate);
    lame_set_num_channels(lame.get(), mono ? 1 : 2);
    lame_set_mode(lame.get(), mono ? MONO : JOINT_STEREO);
    lame_set_VBR(lame.get(), vbr_off);
    lame_set_brate(lame.get(), mono ? 96 : 128);
    lame_set_quality(lame.get(), 5);
    lame_set_bWriteVbrTag(lame.get(), 1);  // the LAME tag: decoders drop the encoder's padding
    if (lame_init_params(lame.get()) < 0) throw std::runtime_error("LAME refused its settings");
    std::string out;
    constexpr int kChunk = 4096;
    std::vector<unsigned char> buf(static_cast<std::size_t>(1.25 * kChunk + 7200));
    for (std::size_t at = 0; at < x.size(); at += kChunk) {
        const int n = static_cast<int>(std::min<std::size_t>(kChunk, x.size() - at));
        const int got = lame_encode_buffer_ieee_float(lame.get(), x.l.data() + at,
                                                      (mono ? x.l : x.r).data() + at, n, buf.data(),
                                                      static_cast<int>(buf.size()));
        if (got < 0) throw std::runtime_error("LAME failed");
        out.append(reinterpret_cast<const char*>(buf.data()), static_cast<std::size_t>(got));
    }
    const int tail = lame_encode_flush(lame.get(), buf.data(), static_cast<int>(buf.size()));
    if (tail < 0) throw std::runtime_error("LAME failed");
    out.append(reinterpret_cast<const char*>(buf.data()), static_cast<std::size_t>(tail));
    // The tag is written into the first frame, which was left blank for it.
    std::vector<unsigned char> tag(1 << 16);
    const std::size_t tagSize = lame_get_lametag_frame(lame.get(), tag.data(), tag.size());
    if (tagSize > 0 && tagSize <= out.size()) std::copy_n(tag.begin(), tagSize, out.begin());
    return out;
}
}  // namespace

namespace {
// The true peak takes an oversampled pass; the level search does without it.
enum class TruePeak { Skip, Measure };

Loudness Measure(const Stereo& x, TruePeak peak) {
    const bool truePeak = peak == TruePeak::Measure;
    std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> st(
        ebur128_init(2, kRate, EBUR128_MODE_I | (truePeak ? EBUR128_MODE_TRUE_PEAK : 0)),
        [](ebur128_state* s) { ebur128_destroy(&s); });
    std::vector<float> frames(x.size() * 2);
    for (std::size_t i = 0; i < x.size(); ++i) {
        frames[2 * i] = x.l[i];
        frames[2 * i + 1] = x.r[i];
    }
    ebur128_add_frames_float(st.get(), frames.data(), x.size());
    Loudness m;
    ebur128_loudness_global(st.get(), &m.lufs);
    if (!truePeak) return m;
    double p0 = 0, p1 = 0;
    ebur128_true_peak(st.get(), 0, &p0);
    ebur128_true_peak(st.get(), 1, &p1);
    m.truePeakDb = Db(std::max(p0, p1));
    return m;
}
}  // namespace

Loudness Measure(const Stereo& x) { return Measure(x, TruePeak::Measure); }

Stereo DecodeMp3(const std::string& bytes) {
    std::unique_ptr<mpg123_handle, decltype(&mpg123_delete)> h(mpg123_new(nullptr, nullptr),
                                                               &mpg123_delete);
    if (!h) throw std::runtime_error("mpg123 could not start");
    mpg123_param(h.get(), MPG123_FLAGS, MPG123_FORCE_FLOAT | MPG123_GAPLESS | MPG123_QUIET, 0.);
    mpg123_format_none(h.get());
    mpg123_format(h.get(), kRate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    mpg123_open_feed(h.get());
    mpg123_feed(h.get(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    Stereo y;
    int channels = 1;
    std::vector<unsigned char> buf(1 << 16);
    for (;;) {
        std::size_t done = 0;
        const int r = mpg123_read(h.get(), buf.data(), buf.size(), &done);
        if (r == MPG123_NEW_FORMAT) {
            long rate = 0;
            int enc = 0;
            mpg123_getformat(h.get(), &rate, &channels, &enc);
        }
        const auto* f = reinterpret_cast<const float*>(buf.data());
        const std::size_t frames = done / sizeof(float) / static_cast<std::size_t>(channels);
        for (std::size_t i = 0; i < frames; ++i) {
            y.l.push_back(f[i * static_cast<std::size_t>(channels)]);
            y.r.push_back(f[i * static_cast<std::size_t>(channels) + (channels > 1 ? 1 : 0)]);
        }
        if (r == MPG123_NEED_MORE || r == MPG123_DONE || (r != MPG123_OK && r != MPG123_NEW_FORMAT))
            break;
    }
    return y;
}

Mastered Master(Stereo x) {
    if (x.size() == 0) throw std::runtime_error("a recipe gave no sound");
    if (x.r.size() != x.l.size()) x.r.resize(x.l.size());
    const bool mono = IsMono(x);
    HighPass(x.l, 18);
    if (mono) {
        x.r = x.l;
    } else {
        HighPass(x.r, 18);
    }
    // No step at either end: the sound comes in over 3 ms and goes over 30 ms, with a little
    // silence before and after it that the encoder's smearing of a sharp start, and its last
    // frame, fall into.
    FadeIn(x, 0.003);
    FadeOut(x, 0.03);
    const Mono lead(Samples(0.005));
    x.l.insert(x.l.begin(), lead.begin(), lead.end());
    x.r.insert(x.r.begin(), lead.begin(), lead.end());
    x.resize(x.size() + Samples(0.02));

    double ceiling = Linear(kCeilingDbtp - 1.5);
    double correction = 0;  // what the encoder moved the loudness by, fed back
    // The loudness alone while levelling (the true peak is what the decoded MP3 is checked for).
    const double raw = Measure(x, TruePeak::Skip).lufs;
    if (raw < -69) throw std::runtime_error("a recipe gave silence");
    for (int round = 0; round < 8; ++round) {
        const double want = kTargetLufs - correction;
        // The gain (in dB) that makes the limited clip as loud as wanted: the loudness grows
        // with the gain, more slowly once the limiter works, so a few secant steps find it.
        auto levelled = [&](double gainDb) {
            Stereo y = x;
            Gain(y, Linear(gainDb));
            if (Peak(y.l) > ceiling || Peak(y.r) > ceiling) Limit(y, ceiling);
            return y;
        };
        double g0 = want - raw;
        Stereo y = levelled(g0);
        double e0 = Measure(y, TruePeak::Skip).lufs - want;
        double g1 = g0 - e0;
        for (int step = 0; step < 12 && std::fabs(e0) >= 0.05; ++step) {
            Stereo next = levelled(g1);
            const double e1 = Measure(next, TruePeak::Skip).lufs - want;
            y = std::move(next);
            const double slope = (e1 - e0) / (g1 - g0);
            g0 = g1, e0 = e1;
            // A flat stretch (the limiter taking everything added) is stepped over plainly.
            g1 = g1 - (std::fabs(slope) > 0.05 ? e1 / slope : e1);
        }
        Mastered out;
        out.mp3 = Encode(y);
        const Stereo decoded = DecodeMp3(out.mp3);
        out.loudness = Measure(decoded);
        out.seconds = Seconds(decoded.size());
        const bool levelOk = std::fabs(out.loudness.lufs - kTargetLufs) < 0.3;
        const bool peakOk = out.loudness.truePeakDb <= kCeilingDbtp - 0.1;
        if (levelOk && peakOk) return out;
        if (!peakOk) ceiling *= Linear(kCeilingDbtp - 0.2 - out.loudness.truePeakDb);
        if (!levelOk) correction += out.loudness.lufs - kTargetLufs;
    }
    throw std::runtime_error("the loudness would not settle");
}

}  // namespace soundgen
