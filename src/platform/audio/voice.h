// A voice: one clip at a time, opened and decoded on the voice's own thread a little ahead of
// what is heard, and handed to the audio thread through a ring. The shared media player is one
// voice; the direct clip is another, which is never paused and always at full volume.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/audio/clip.h"
#include "platform/audio/ring.h"

namespace quellon::audio {

// The voice's media, as the rules of Open, Play and Pause see it.
enum class State { Empty, Error, Ready, Playing, Paused, Finished };

// What a voice needs of the output device; both return at once, on any thread.
class Output {
  public:
    virtual ~Output() = default;
    // The voice is about to sound: the device is to be open.
    virtual void Want() = 0;
    // Whether the device is open, and so taking samples, right now.
    virtual bool IsOpen() const = 0;
};

class Voice {
  public:
    // `rate`: the device's frames a second; `output` outlives the voice.
    Voice(int rate, Output& output);
    ~Voice();
    Voice(const Voice&) = delete;
    Voice& operator=(const Voice&) = delete;

    // Any thread; each returns at once and is carried out on the voice's thread in the order
    // made. An Open drops the calls still waiting before it: after a burst of clicks only the
    // last clip is opened.
    void Open(std::string_view path);  // replaces and silences what the voice held
    void Play();  // Ready: from the start; Paused: where it was; Finished: again
    void Pause();
    // 0 .. 128, heard from the audio thread's next period; the last value set always holds.
    void SetGain(int gain) { gain_.store(gain, std::memory_order_relaxed); }
    // The device has opened: a playing voice tops up what is heard from now on.
    void Nudge();
    // Ends the voice's thread (at the next block at most); what it queued stays for the audio
    // thread until the voice is destroyed.
    void Stop();

    // Waits until every call made so far has been carried out (tests and benchmarks).
    State state();
    // Any thread: whether the voice is to be heard now (playing and not yet at its end).
    bool Busy() const;
    // Any thread: whether the audio thread took samples of it in its last period.
    bool Heard() const { return heard_.load(std::memory_order_relaxed); }

    // The audio thread: adds the voice's next samples to `mix`; whether there were any.
    bool MixInto(std::span<std::int32_t> mix);

  private:
    struct Command {
        enum class Kind { Open, Play, Pause } kind;
        std::string path;
    };
    enum class Need { Nothing, Decode, TopUpLater };

    void Run();
    void Carry(const Command& command);
    State CurrentState() const;
    bool TakeQueuedPlay();
    void Switch(bool play);
    Need Needed();
    void TopUp();

    const int rate_;
    Output& output_;

    // Shared without a lock. Written by the voice's thread: sounding_, ended_, working_, the
    // ring's writing side. By the audio thread: heard_, the ring's reading side. gain_: by
    // whoever calls SetGain (the window's thread).
    SampleRing ring_;                    // written by the voice's thread, read by the audio thread
    std::atomic<bool> sounding_{false};  // the audio thread takes samples only while set
    std::atomic<bool> ended_{true};      // the clip has no more samples to give
    std::atomic<int> gain_{128};
    std::atomic<bool> heard_{false};    // by the audio thread
    std::atomic<bool> working_{false};  // a call is being carried out: it may sound next

    // Calls waiting for the voice's thread.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::deque<Command> queue_;
    std::atomic<bool> pending_{false};  // queue_ is not empty: decoding yields to a call
    bool carrying_ = false;
    bool nudged_ = false;
    bool stop_ = false;

    // The voice's thread alone (state() reads state_ under mutex_ once no call is being carried).
    State state_ = State::Empty;
    std::string path_;
    std::unique_ptr<ClipStream> clip_;
    std::vector<std::int16_t> block_;
    std::size_t blockUsed_ = 0;

    std::thread thread_;
};

}  // namespace quellon::audio
