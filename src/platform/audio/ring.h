// Samples handed from one producer thread to one consumer thread (the audio thread) without a
// lock. Positions count samples from the start and only grow; a slot is written only while the
// consumer cannot be reading it.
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

    // --- the producer's thread ---

    // Samples written and still to be heard.
    std::size_t Ahead() const { return static_cast<std::size_t>(written_ - Consumed()); }
    // Slots free to write: what was dropped is freed only once the consumer has skipped it.
    std::size_t Room() const {
        return slots_.size() - static_cast<std::size_t>(written_ - read_.load());
    }
    std::size_t Capacity() const { return slots_.size(); }

    std::size_t Write(std::span<const std::int16_t> samples) {
        const std::size_t n = std::min(samples.size(), Room());
        for (std::size_t i = 0; i < n; ++i) slots_[(written_ + i) % slots_.size()] = samples[i];
        written_ += n;
        published_.store(written_, std::memory_order_release);
        return n;
    }

    // Where the next sample written goes.
    std::uint64_t Mark() const { return written_; }
    // What was written before `mark` is not heard: the consumer skips it at its next period,
    // and its room comes back then.
    void DropBefore(std::uint64_t mark) { dropTo_.store(mark, std::memory_order_release); }
    void DropAll() { DropBefore(written_); }

    // Any thread: whether the consumer has taken or dropped everything written.
    bool Drained() const { return Consumed() >= published_.load(std::memory_order_acquire); }
    // Any thread: how far the consumer has taken or dropped.
    std::uint64_t Consumed() const { return std::max(read_.load(), dropTo_.load()); }

    // --- the consumer's thread (the audio thread) ---

    // Adds up to out.size() queued samples to `out`, scaled by gain/128; the number taken.
    std::size_t MixInto(std::span<std::int32_t> out, int gain) {
        const std::uint64_t from = Start();
        const std::uint64_t to = published_.load(std::memory_order_acquire);
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::uint64_t>(to - from, out.size()));
        for (std::size_t i = 0; i < n; ++i)
            out[i] += slots_[(from + i) % slots_.size()] * gain / 128;
        read_.store(from + n, std::memory_order_release);
        return n;
    }

    // Takes nothing but what was dropped (a paused voice): its room goes back to the producer.
    void TakeDropped() { read_.store(Start(), std::memory_order_release); }

  private:
    // Where the consumer reads next: past whatever was dropped.
    std::uint64_t Start() const {
        return std::max(read_.load(std::memory_order_relaxed),
                        dropTo_.load(std::memory_order_acquire));
    }

    std::vector<std::int16_t> slots_;
    std::uint64_t written_ = 0;                // producer's own
    std::atomic<std::uint64_t> published_{0};  // written_, for the consumer
    std::atomic<std::uint64_t> dropTo_{0};     // by the producer
    std::atomic<std::uint64_t> read_{0};       // by the consumer
};

}  // namespace quellon::audio
