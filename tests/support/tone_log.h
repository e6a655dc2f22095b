// What was heard, and when: interleaved stereo 16-bit samples at 44.1 kHz as they arrive (from a
// sound server's monitor or from the engine's own mix), each block stamped with the moment it
// came, and the question tests ask of it: when was this tone first heard after that moment.
// Tones are told apart by a Goertzel filter over 50 ms windows, so clips 20 Hz apart (the demo
// clips) are told apart too. Also the WAV writer that makes such tones.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio/device.h"

namespace quellon::testing {

using ToneClock = std::chrono::steady_clock;

// Strength of one frequency in a stretch of samples against the stretch's whole energy: near 1
// for a pure tone of that frequency, near 0 for anything else.
inline double ToneShare(std::span<const std::int16_t> samples, double frequency, int rate) {
    const double w = 2 * 3.14159265358979 * frequency / rate;
    const double coefficient = 2 * std::cos(w);
    double s1 = 0, s2 = 0, energy = 0;
    for (const std::int16_t sample : samples) {
        const double x = sample;
        const double s0 = x + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
        energy += x * x;
    }
    if (energy <= 0) return 0;
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return 2 * power / (double(samples.size()) * energy);
}

// Also a post-mix tap: it then hears what the engine mixed, stamped when it was mixed.
class ToneLog : public audio::PostMixTap {
  public:
    static constexpr int kRate = 44100;
    static constexpr std::size_t kWindow = 2205;  // 50 ms
    static constexpr int kLoud = 1500;

    void OnMixed(std::span<const std::int16_t> samples) override { Add(samples); }

    // Interleaved stereo; the left channel is kept.
    void Add(std::span<const std::int16_t> samples) {
        const auto now = ToneClock::now();
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i + 1 < samples.size(); i += 2) left_.push_back(samples[i]);
        times_.emplace_back(now, left_.size());
    }

    // When a loud 50 ms stretch of mostly `frequency` was first heard after `from`: the arrival
    // of its last sample.
    std::optional<ToneClock::time_point> FirstHeard(double frequency, ToneClock::time_point from) {
        std::lock_guard lock(mutex_);
        for (std::size_t start = StartAfter(from); start + kWindow <= left_.size();
             start += kWindow / 4)
            if (Tone(start, frequency)) return TimeOf(start + kWindow);
        return std::nullopt;
    }
    // Waits up to `limit` for the tone to be heard after `from`.
    std::optional<ToneClock::time_point> WaitHeard(double frequency, ToneClock::time_point from,
                                                   std::chrono::milliseconds limit) {
        const auto deadline = ToneClock::now() + limit;
        for (;;) {
            if (auto at = FirstHeard(frequency, from)) return at;
            if (ToneClock::now() > deadline) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // Which of `frequencies` is the first heard after `from` (its index), -1 for none yet.
    int WhichFirst(const std::vector<double>& frequencies, ToneClock::time_point from) {
        std::lock_guard lock(mutex_);
        for (std::size_t start = StartAfter(from); start + kWindow <= left_.size();
             start += kWindow / 4)
            for (std::size_t f = 0; f < frequencies.size(); ++f)
                if (Tone(start, frequencies[f])) return static_cast<int>(f);
        return -1;
    }
    // Which of `frequencies` was the last heard before `until`, -1 for none.
    int WhichLast(const std::vector<double>& frequencies, ToneClock::time_point until) {
        std::lock_guard lock(mutex_);
        const std::size_t end = StartAfter(until);
        for (std::size_t start = end; start >= kWindow / 4 + kWindow;) {
            start -= kWindow / 4;
            for (std::size_t f = 0; f < frequencies.size(); ++f)
                if (Tone(start - kWindow, frequencies[f])) return static_cast<int>(f);
        }
        return -1;
    }

    // Whether anything arrived after `from`: the recording runs.
    bool ArrivedAfter(ToneClock::time_point from) {
        std::lock_guard lock(mutex_);
        return !times_.empty() && times_.back().first > from;
    }

  private:
    // The first sample that arrived after `from`, half a window earlier.
    std::size_t StartAfter(ToneClock::time_point from) const {
        const auto block = std::lower_bound(
            times_.begin(), times_.end(), from,
            [](const auto& stamped, ToneClock::time_point t) { return stamped.first < t; });
        if (block == times_.end()) return left_.size();
        const std::size_t first = block == times_.begin() ? 0 : std::prev(block)->second;
        return first > kWindow / 2 ? first - kWindow / 2 : 0;
    }
    bool Tone(std::size_t start, double frequency) const {
        const std::span window(&left_[start], kWindow);
        int peak = 0;
        for (const std::int16_t x : window) peak = std::max(peak, std::abs(int(x)));
        return peak > kLoud && ToneShare(window, frequency, kRate) > 0.5;
    }
    // When a sample was heard: the arrival of its block, less the samples after it in the block
    // (a monitor may hand over a long block at once).
    ToneClock::time_point TimeOf(std::size_t sample) const {
        const auto block =
            std::lower_bound(times_.begin(), times_.end(), sample,
                             [](const auto& stamped, std::size_t s) { return stamped.second < s; });
        if (block == times_.end()) return times_.back().first;
        return block->first -
               std::chrono::duration_cast<ToneClock::duration>(
                   std::chrono::duration<double>(double(block->second - sample) / kRate));
    }

    std::mutex mutex_;
    std::vector<std::int16_t> left_;
    std::vector<std::pair<ToneClock::time_point, std::size_t>> times_;  // arrival, samples so far
};

// A 16-bit mono WAV of sine tones one after the other: {frequency, seconds}; written a block at a
// time, so that a long one costs the test no memory.
inline void WriteWav(const std::filesystem::path& path,
                     const std::vector<std::pair<double, double>>& tones, int rate = 22050,
                     double amplitude = 20000) {
    std::uint64_t frames = 0;
    for (const auto& [frequency, seconds] : tones)
        frames += static_cast<std::uint64_t>(seconds * rate);
    const auto le = [](std::ofstream& out, std::uint32_t value, int bytes) {
        for (int b = 0; b < bytes; ++b) out.put(static_cast<char>((value >> (8 * b)) & 0xff));
    };
    const auto data = static_cast<std::uint32_t>(frames * 2);
    std::ofstream out(path, std::ios::binary);
    out << "RIFF";
    le(out, 36 + data, 4);
    out << "WAVEfmt ";
    le(out, 16, 4), le(out, 1, 2), le(out, 1, 2), le(out, rate, 4), le(out, rate * 2, 4);
    le(out, 2, 2), le(out, 16, 2);
    out << "data";
    le(out, data, 4);
    std::vector<std::int16_t> block;
    for (const auto& [frequency, seconds] : tones) {
        for (int i = 0; i < static_cast<int>(seconds * rate); ++i) {
            block.push_back(static_cast<std::int16_t>(
                amplitude * std::sin(2 * 3.14159265358979 * frequency * i / rate)));
            if (block.size() == 65536) {
                out.write(reinterpret_cast<const char*>(block.data()), block.size() * 2);
                block.clear();
            }
        }
    }
    out.write(reinterpret_cast<const char*>(block.data()),
              static_cast<std::streamsize>(block.size() * 2));
}

}  // namespace quellon::testing
