#include "platform/audio/track.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/audio/clip.h"

namespace quellon::audio {
namespace {

// One decoded block: about 23 ms, so that the first one is ready soon after an Open.
constexpr std::size_t kBlockSamples = 1024 * 2;
constexpr std::size_t kStartSamples = 4 * kBlockSamples;

}  // namespace

Track::Track(std::uint64_t id, int rate, int seconds)
    : id_(id), rate_(rate), ring_(static_cast<std::size_t>(rate) * 2 * seconds) {}

bool Track::StartWorker(std::shared_ptr<Track> track, std::vector<std::string> paths,
                        ClipOpener open, ClipLookup lookup,
                        std::shared_ptr<const TrackReports> reports) {
    try {
        // Detached: nothing ever waits for a worker, which may be inside a read that never
        // returns; what it touches it holds itself.
        std::thread([track, paths = std::move(paths), open = std::move(open),
                     lookup = std::move(lookup), reports] {
            track->Work(paths, open ? open : ClipOpener(&OpenClip), lookup, *reports);
            if (reports->ended) reports->ended(*track);
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

namespace {

std::int64_t Ticks(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

}  // namespace

template <class Call>
auto Track::Timed(Call call) {
    inCallSince_ = std::max<std::int64_t>(Ticks(std::chrono::steady_clock::now()), 1);
    auto result = call();
    inCallSince_ = 0;
    return result;
}

std::chrono::steady_clock::time_point Track::InCallSince() const {
    const std::int64_t since = inCallSince_.load();
    if (since == 0) return {};
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::nanoseconds(since)));
}

void Track::Abandon() {
    abandoned_ = true;
    Wake();
}

void Track::Work(const std::vector<std::string>& paths, const ClipOpener& open,
                 const ClipLookup& lookup, const TrackReports& reports) {
    // The clip's places in order; each look-up is timed apart, so that the voice can go on to
    // the next place while this one hangs.
    std::size_t at = 0;
    if (paths.size() > 1) {
        while (at < paths.size() && !Timed([&] { return lookup(paths[at]); })) {
            if (abandoned_) return;
            at_ = ++at;
        }
    }
    if (at == paths.size()) {
        ended_ = true;
        if (!abandoned_) reports.opened(*this, false);
        return;
    }
    std::unique_ptr<ClipStream> clip = Timed([&] { return open(paths[at], rate_); });
    if (abandoned_) return;
    if (clip == nullptr) {
        ended_ = true;
        reports.opened(*this, false);
        return;
    }
    if (levelBy_) {
        const double factor = Timed([&] { return levelBy_(paths[at]); });
        level_ =
            static_cast<std::int32_t>(std::lround(std::clamp(factor, 0.0, 64.0) * kUnityLevel));
        if (abandoned_) return;
    }
    // The first blocks are in the ring before the voice hears of it: a new clip takes the place
    // of the one before with no gap, always finds room, and has a tenth of a second in hand
    // while this thread gets going on a loaded machine (decoding it takes a millisecond or so).
    std::vector<std::int16_t> block(kBlockSamples);
    std::size_t used = 0;
    bool sounds = false;
    while (ring_.Ahead() < kStartSamples) {
        block.resize(kBlockSamples);
        block.resize(Timed([&] { return clip->Read(block); }));
        used = ring_.Write(block);
        if (block.empty()) break;
        sounds = true;
    }
    if (block.empty()) ended_ = true;
    if (abandoned_) return;
    reports.opened(*this, sounds);
    if (ended_) {
        if (sounds) WaitUntilHeard(reports);
        return;
    }
    // Half of the ring is kept decoded ahead of what is heard; the audio thread asks for more
    // as it takes samples, so a paused or unheard track costs no wake-up at all.
    while (!abandoned_) {
        asked_ = false;
        while (!abandoned_ && ring_.Ahead() < ring_.Capacity() / 2) {
            if (used == block.size()) {
                block.resize(kBlockSamples);
                // Where a read hangs, it hangs here alone.
                block.resize(Timed([&] { return clip->Read(block); }));
                used = 0;
                if (block.empty()) {
                    ended_ = true;
                    WaitUntilHeard(reports);
                    return;
                }
            }
            used += ring_.Write(std::span(block).subspan(used));
            if (ranDry_.exchange(false) && !abandoned_) reports.refilled(*this);
        }
        if (!abandoned_) hungry_.acquire();
    }
}

// The clip is decoded whole: the worker stays until its last sample is taken (or the track is
// let go), so that the voice hears of the end when it comes, not at its next call.
void Track::WaitUntilHeard(const TrackReports& reports) {
    while (!abandoned_ && !ring_.Drained()) hungry_.acquire();
    if (!abandoned_ && reports.heardToTheEnd) reports.heardToTheEnd(*this);
}

bool Track::MixInto(std::span<std::int32_t> mix, int gain) {
    return Took(ring_.MixInto(mix, gain), mix.size());
}

bool Track::MixLevelledInto(std::span<std::int32_t> mix, int gain) {
    // gain/128 of level/65536, in 1/65536.
    const std::int64_t scale = std::int64_t{gain} * level_.load(std::memory_order_relaxed) / 128;
    return Took(ring_.MixScaledInto(mix, scale), mix.size());
}

bool Track::Took(std::size_t took, std::size_t wanted) {
    if (ended_.load() && ring_.Drained() && !drainTold_.exchange(true)) Wake();
    if (took < wanted && !ended_.load()) ranDry_ = true;
    if (!ended_.load() && ring_.Pending() < ring_.Capacity() / 2 && !asked_.exchange(true)) Wake();
    return took > 0;
}

}  // namespace quellon::audio
