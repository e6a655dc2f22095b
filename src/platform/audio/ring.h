// Samples handed from one producer thread (a track's worker, or the audio thread) to one consumer
// thread (the audio thread, or the room's) without a lock. Positions count samples from the start
// and only grow; a slot is written only while the consumer cannot be reading it.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quellon::audio {

class SampleRing {
  public:
    explicit SampleRing(std::size_t capacity) : slots_(capacity, 0) {}

    std::size_t Capacity() const { return slots_.size(); }

    // --- the producer's thread ---

    // Samples written and still to be heard.
    std::size_t Ahead() const { return static_cast<std::size_t>(written_ - read_.load()); }

    std::size_t Write(std::span<const std::int16_t> samples) {
        const std::size_t n = std::min(samples.size(), slots_.size() - Ahead());
        for (std::size_t i = 0; i < n; ++i) slots_[(written_ + i) % slots_.size()] = samples[i];
        written_ += n;
        published_.store(written_, std::memory_order_release);
        return n;
    }

    // --- any thread ---

    // Samples published and not yet taken.
    std::size_t Pending() const {
        const std::uint64_t read = read_.load(std::memory_order_acquire);
        return static_cast<std::size_t>(published_.load(std::memory_order_acquire) - read);
    }
    bool Drained() const { return Pending() == 0; }

    // --- the consumer's thread (the audio thread) ---

    // Drops up to `count` queued samples unheard.
    void Skip(std::size_t count) {
        const std::uint64_t from = read_.load(std::memory_order_relaxed);
        const std::uint64_t to = published_.load(std::memory_order_acquire);
        read_.store(from + std::min<std::uint64_t>(to - from, count), std::memory_order_release);
    }

    // Adds up to out.size() queued samples to `out`, scaled by gain/128; the number taken.
    std::size_t MixInto(std::span<std::int32_t> out, int gain) {
        return MixScaledInto(out, std::int64_t{gain} * (65536 / 128));
    }

    // The same, scaled by scale/65536 (which may be above 1): the mix, wider than a sample,
    // takes what goes beyond 16 bits.
    std::size_t MixScaledInto(std::span<std::int32_t> out, std::int64_t scale) {
        const std::uint64_t from = read_.load(std::memory_order_relaxed);
        const std::uint64_t to = published_.load(std::memory_order_acquire);
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(to - from, out.size()));
        for (std::size_t i = 0; i < n; ++i)
            out[i] += static_cast<std::int32_t>(slots_[(from + i) % slots_.size()] * scale / 65536);
        read_.store(from + n, std::memory_order_release);
        return n;
    }

  private:
    std::vector<std::int16_t> slots_;
    std::uint64_t written_ = 0;                // the producer's own
    std::atomic<std::uint64_t> published_{0};  // written_, for the consumer
    std::atomic<std::uint64_t> read_{0};       // by the consumer
};

}  // namespace quellon::audio
