// A voice: one clip at a time, as the media player or as the direct clip. Its own thread keeps
// its playing state by the rules of voice_rules.h and schedules its openings by those of
// opening_rules.h; each clip is looked up, opened and decoded by a worker of its own (track.h),
// so a file or a folder that hangs never holds the voice, the next click or the program's end.
// The audio thread takes the sound of the clip held through a lock-free hand-off.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "platform/audio/leveller.h"
#include "platform/audio/opening_rules.h"
#include "platform/audio/track.h"
#include "platform/audio/voice_rules.h"

namespace quellon::audio {

// What a voice needs of the output device; returns at once, on any thread.
class Output {
  public:
    virtual ~Output() = default;
    // The voice is about to sound: the device is to be open.
    virtual void Want() = 0;
};

struct VoiceSettings {
    int rate = 44100;  // the device's frames a second
    // How openings are scheduled (opening_rules.h): when a file call counts as stuck, how many
    // workers at most, when a folder counts as not answering.
    OpeningLimits limits;
    // Opens the clips; empty: OpenClip (tests put a file that hangs in its place).
    ClipOpener open;
    // Whether anything stands at a path; empty: the system's answer.
    ClipLookup lookup;
    // Brings each file to the set's loudness while it is on; nullptr: every file as it is.
    std::shared_ptr<Leveller> leveller;
};

class Voice {
  public:
    // `output` outlives the voice's thread (Stop()).
    Voice(VoiceSettings settings, Output& output);
    ~Voice();
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    // Any thread; each returns at once and is carried out on the voice's thread in the order
    // made. An Open drops the calls still waiting before it: after a burst of clicks only the
    // last clip is opened. The clip is the first of `places` where something stands, looked
    // up by the clip's worker, never on the caller's thread.
    void Open(std::vector<ClipPlace> places);
    void Play();
    void Pause();
    // 0 .. 128, heard from the audio thread's next period; the last value set always holds.
    void SetGain(int gain) { gain_.store(gain, std::memory_order_relaxed); }
    // Ends the voice's thread; never waits for a worker. What it held stays readable by the
    // audio thread until the voice is destroyed.
    void Stop();

    // Waits (10 s at most) until every call made so far has been carried out and the file it
    // opened has answered (tests and benchmarks).
    State state();
    // Workers alive now, stuck ones included (tests).
    int Workers() const;

    // --- the device's thread ---
    // Samples are waiting to be heard: the voice is playing and its clip has sound ready.
    bool Waiting();
    // The voice is about to sound or sounding: the device is not to close as idle.
    bool Active() { return playOpening_.load() || Waiting(); }

    // --- the audio thread ---
    // Whether the audio thread took samples of it in its last period (any thread reads it).
    bool Heard() const { return heard_.load(std::memory_order_relaxed); }
    // Adds the voice's next samples to `mix`; whether there were any.
    bool MixInto(std::span<std::int32_t> mix);

  private:
    // The voice's thread's inbox; shared with the workers, which may outlive the voice.
    struct Inbox;
    struct Call {
        enum class Kind { Open, Play, Pause } kind;
        std::vector<ClipPlace> places;
    };

    void Run();
    void OnReport(const struct Report& report);
    void Apply(VoiceEvent event);
    void CarryOut(std::uint32_t actions);
    // Feeds the opening scheduler one event, with what its workers are doing now.
    void Schedule(OpeningEvent event);
    void StartWorker(std::uint64_t id);
    void HoldTrack(std::shared_ptr<Track> track);
    void PublishHeld();
    void Reclaim();
    std::shared_ptr<Track> TrackOf(std::uint64_t id) const;
    // The track held and its flag, kept from being freed while `hazard` names it.
    std::pair<Track*, bool> Acquire(std::atomic<Track*>& hazard) const;

    const VoiceSettings settings_;
    Output& output_;
    std::shared_ptr<Inbox> inbox_;

    // Shared without a lock.
    // By the voice's thread: the track held, and in its lowest bit whether it is heard; one
    // store, so the audio thread never pairs one track with the other's flag.
    std::atomic<std::uintptr_t> current_{0};
    std::atomic<Track*> mixing_{nullptr};      // by the audio thread: the track it is reading
    std::atomic<Track*> inspecting_{nullptr};  // by the device's thread: the track it looks at
    std::atomic<bool> playOpening_{false};     // by the voice's thread: opening, to play
    std::atomic<int> gain_{128};               // by whoever calls SetGain
    std::atomic<bool> heard_{false};           // by the audio thread

    // The voice's thread alone.
    VoiceModel model_;
    OpeningModel opening_;
    TimePoint wakeAt_ = TimePoint::max();          // when the scheduler is to look again
    std::vector<ClipPlace> places_;                // of the last Open
    std::shared_ptr<Track> opened_;                // the track an Opened event hands over
    std::shared_ptr<Track> held_;                  // current_, owned
    bool sounding_ = false;                        // current_'s flag
    std::vector<std::shared_ptr<Track>> retired_;  // let go, maybe still read by the audio thread
    std::vector<std::shared_ptr<Track>> tracks_;   // of the workers started and not yet ended
    std::shared_ptr<const TrackReports> reports_;

    // Written by the voice's thread, read by any.
    std::atomic<int> workerCount_{0};  // tracks_.size(), for Workers()

    std::thread thread_;
};

}  // namespace quellon::audio
