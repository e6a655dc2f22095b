// One opened clip on its way to the audio thread: a ring of decoded samples, and a worker thread
// of its own that opens the file and keeps the ring topped up. The worker is the only code that
// touches the file, so a read that hangs (a network share that stopped answering) holds that
// worker alone: the voice lets the track go and goes on, and the worker ends whenever its read
// returns. Shared by the voice, the worker and (through the voice) the audio thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <semaphore>
#include <span>
#include <string>
#include <vector>

#include "platform/audio/ring.h"

namespace quellon::audio {

class ClipStream;
class Track;

// How a worker opens its clip: OpenClip, or a test's stand-in.
using ClipOpener = std::function<std::unique_ptr<ClipStream>(const std::string& path, int rate)>;
// How a worker asks whether anything stands at a path: the system's, or a test's stand-in.
using ClipLookup = std::function<bool(const std::string& path)>;
// The factor a file's samples are played at to sound at the set's loudness (1: as it is);
// asked by the worker once it has opened the file, before its first block.
using ClipLevel = std::function<double(const std::string& path)>;

// What a worker tells its voice; called on the worker's thread. Each call names the track and
// may come after the voice has let it go.
struct TrackReports {
    std::function<void(Track&, bool sounds)> opened;  // first block decoded, or no sound at all
    std::function<void(Track&)> refilled;             // had run dry while heard, has sound again
    std::function<void(Track&)> heardToTheEnd;        // its last sample has been taken
    std::function<void(Track&)> ended;                // the worker's thread is about to end
};

class Track {
  public:
    // `rate`: the device's frames a second; the ring holds `seconds` of sound.
    Track(std::uint64_t id, int rate, int seconds = 1);
    Track(const Track&) = delete;
    Track& operator=(const Track&) = delete;

    // Starts the worker on a thread of its own, which holds the track and the reports until it
    // ends. It opens the first of `paths` where something stands (the only one without looking).
    // false when no thread could be had.
    static bool StartWorker(std::shared_ptr<Track> track, std::vector<std::string> paths,
                            ClipOpener open, ClipLookup lookup,
                            std::shared_ptr<const TrackReports> reports);

    std::uint64_t id() const { return id_; }

    // Before StartWorker: how the worker learns the level of the file it opens.
    void LevelBy(ClipLevel level) { levelBy_ = std::move(level); }

    // Any thread: the track's sound is not wanted any more; its worker ends at once, or as soon
    // as the call it is in returns.
    void Abandon();

    // Any thread: when the file call the worker is in (a look-up, an opening, a read) began;
    // a default time point while it is in none.
    std::chrono::steady_clock::time_point InCallSince() const;
    // Any thread: which of its paths the worker works on now.
    std::size_t At() const { return at_.load(); }

    // Any thread: samples decoded and not yet heard.
    std::size_t Pending() const { return ring_.Pending(); }
    // Any thread: every sample of the clip has been heard.
    bool Finished() const { return ended_.load() && ring_.Drained(); }

    // The audio thread: adds the next samples to `mix`; whether there were any.
    bool MixInto(std::span<std::int32_t> mix, int gain);
    // ... brought to the set's loudness as well (LevelBy).
    bool MixLevelledInto(std::span<std::int32_t> mix, int gain);

  private:
    void Work(const std::vector<std::string>& paths, const ClipOpener& open,
              const ClipLookup& lookup, const TrackReports& reports);
    void WaitUntilHeard(const TrackReports& reports);
    void Wake() { hungry_.release(); }
    // Around each call that may wait on the file.
    template <class Call>
    auto Timed(Call call);
    // After the ring gave `took` of `wanted` samples: the worker woken as it needs to be.
    bool Took(std::size_t took, std::size_t wanted);

    const std::uint64_t id_;
    const int rate_;

    // The worker writes the ring, the audio thread reads it.
    SampleRing ring_;
    std::atomic<bool> ended_{false};      // by the worker: the clip has no more samples to give
    std::atomic<bool> abandoned_{false};  // by the voice
    std::atomic<bool> asked_{false};      // the audio thread has asked the worker for more
    std::atomic<bool> ranDry_{false};     // by the audio thread: heard with nothing to give
    std::atomic<bool> drainTold_{false};  // by the audio thread: the worker woken at the end
    // By the worker: when the file call it is in began (steady clock, ns); 0 while in none.
    std::atomic<std::int64_t> inCallSince_{0};
    std::atomic<std::size_t> at_{0};  // by the worker: the path it works on
    ClipLevel levelBy_;               // set before the worker starts, then the worker's
    // By the worker, before the first block: the level factor, in 1/65536.
    std::atomic<std::int32_t> level_{kUnityLevel};
    static constexpr std::int32_t kUnityLevel = 1 << 16;
    // Released when the worker is to look again: by the audio thread (room in the ring) and by
    // Abandon(). Extra releases only cost an extra look.
    std::counting_semaphore<(1 << 30)> hungry_{0};
};

}  // namespace quellon::audio
