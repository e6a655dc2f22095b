// The output device: the only code that starts SDL's audio and opens and closes the device. It
// opens the device when a voice is about to sound, closes it once no voice has been heard for a
// while (so that the board costs nothing while it waits), and opens the default output afresh
// when the one it had goes away (unplugged, a sound server restarted or started late). Its audio
// thread mixes the voices it was given. Asked to, it plays the same mix to a second output too,
// the one a voice chat's room hears (a virtual cable, the board's own microphone).
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/device_rules.h"
#include "platform/audio/ring.h"

namespace quellon::audio {

class Voice;

// Tells whether a device's thread has ended, SDL's audio stopped with it (SDL's audio is one a
// process: the next device waits for that). Outlives the device.
class DeviceWatch {
  public:
    DeviceWatch() = default;
    explicit DeviceWatch(std::shared_ptr<const std::atomic<bool>> ended)
        : ended_(std::move(ended)) {}
    bool expired() const { return !ended_ || ended_->load(std::memory_order_acquire); }

  private:
    std::shared_ptr<const std::atomic<bool>> ended_;
};

// Sees every mixed period just before it goes to the device.
class PostMixTap {
  public:
    virtual ~PostMixTap() = default;
    // Interleaved stereo, 16-bit signed; called on the audio thread.
    virtual void OnMixed(std::span<const std::int16_t> samples) = 0;
};

// An output that the board makes for the room of a voice chat (the board's own microphone): made
// on the device's thread before its first opening, and taken away again, by its destructor,
// after the device's last close.
class RoomOutput {
  public:
    virtual ~RoomOutput() = default;
    // The name to open it by; "" when it could not be made.
    virtual std::string Name() const = 0;
};

struct DeviceSettings {
    int frequency = 44100;
    int frames = 256;  // one period of the audio thread
    // When to close, reopen and retry. A recording device (SDL's disk driver) is never closed as
    // idle: its file is a recording against the clock, which a close would start over.
    DeviceTimings timings;
    // Hears everything mixed; set here, before the device exists, and outlives it.
    PostMixTap* tap = nullptr;
    // Runs on the device's thread just before each opening (a test's slow sound server).
    std::function<void()> beforeOpen;
    // The room's output, by its name as the system lists it (OutputNames): it is given the same
    // mix as the default output, at the same volume. "" for none.
    std::string roomOutput;
    // Told once, on the device's thread, when the system lists no output of that name, with the
    // names it does list: the board plays to the default output alone until one comes.
    std::function<void(const std::vector<std::string>& listed)> roomNotListed;
    // Makes the room's output instead, on the device's thread (it may wait for a sound server).
    std::function<std::unique_ptr<RoomOutput>()> makeRoom;
};

// The outputs that the system lists now, by the names that `roomOutput` takes. Blocks: starts
// and stops the sound system; not while a device runs.
std::vector<std::string> OutputNames();

// Held by its owner and by its own thread, so that the owner can let go of a device that a slow
// sound server is still opening: the thread then closes it as soon as the opening returns. The
// voices are held the same way, since the audio thread reads them until the device is closed.
class Device {
  public:
    // The voices are mixed in this order.
    static std::shared_ptr<Device> Start(DeviceSettings settings,
                                         std::vector<std::shared_ptr<Voice>> voices);
    ~Device();
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    // The device closed and its voices no longer read; a second call does nothing. Waits a
    // quarter of a second at most: the program's close never waits for a slow sound server.
    void Stop();

    // Any thread, returns at once: a voice is about to sound, so the device is to be open.
    void Want();
    // Whether sound could be made at start; waits for the first opening to be tried.
    bool Available();
    // Any thread: whether the device is open right now.
    bool IsOpen() const { return open_.load(); }
    // Any thread: how many times the device has been opened (tests).
    int Openings() const { return openings_.load(); }
    const DeviceSettings& settings() const { return settings_; }
    DeviceWatch Watch() const { return DeviceWatch(ended_); }

  private:
    Device(DeviceSettings settings, std::vector<std::shared_ptr<Voice>> voices);
    // One output the audio thread plays to: the default one, or the room's.
    struct Outlet {
        // Written by the device's thread as it opens and closes the output, read by the audio
        // thread in its callback (SDL calls it only between the two).
        std::atomic<std::uint32_t> id{0};
        // The device's thread alone.
        int failures = 0;  // failed openings in a row
        DeviceClock::time_point lastFailure{};
        // The output's audio thread's, while it is open.
        std::vector<std::int32_t> mix = std::vector<std::int32_t>(4096);

        // Counts an opening tried; whether it is the one to log (the first failure in a row, or
        // the success after failures).
        bool Tried(bool opened);
        OutputView View(DeviceClock::time_point now) const;
        // The SDL device closed, if open; returns once its audio thread has left the callback.
        void Close();
    };

    static void Callback(void* self, std::uint8_t* stream, int length);
    static void RoomCallback(void* self, std::uint8_t* stream, int length);
    void Mix(std::int16_t* out, std::size_t samples);
    void MixRoom(std::int16_t* out, std::size_t samples);
    void Run(std::shared_ptr<Device> self);
    // What the device's thread sees now, for the rules.
    DeviceView CurrentView(bool asked) const;
    void StartAudio();
    void StopAudio();
    void TryOpen();
    std::uint32_t OpenOutput(const char* name, void (*callback)(void*, std::uint8_t*, int));
    bool OpenNow();
    void CloseNow();
    void OpenRoom();

    const DeviceSettings settings_;
    const std::vector<std::shared_ptr<Voice>> voices_;

    // Written by the device's thread, read by any without a lock.
    std::atomic<bool> open_{false};
    std::atomic<int> openings_{0};
    // Steady clock, ns: the last period a voice was heard in, the last period the device asked
    // for, and until when the sound given to the device lasts (a period's start plus its length,
    // counted on from the end of the sound given before). Written by the audio thread, and by
    // the device's thread as it opens the device, before the audio thread runs.
    std::atomic<std::int64_t> lastSound_{0};
    std::atomic<std::int64_t> lastPeriod_{0};
    std::atomic<std::int64_t> fedUntil_{0};
    Outlet device_;
    // The room's output; the default one's audio thread hands its mix on while it is open.
    Outlet room_;
    // Each mixed period, from the audio thread (the writer) to the room's (the reader).
    SampleRing roomSound_;

    // Requests for the device's thread, and its answers: guarded by mutex_.
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable tried_;
    std::condition_variable finished_;
    std::uint64_t wanted_ = 0;
    bool stop_ = false;
    bool stopped_ = false;  // Stop() has been called
    bool done_ = false;     // the thread has closed the device and ends
    int available_ = -1;    // -1 not yet tried, 0 no device, 1 sound can be made

    // The device's thread alone.
    bool audio_ = false;         // SDL's audio is started
    OutputKind output_;          // of the driver started
    std::int64_t openedAt_ = 0;  // lastPeriod_ as the device opened
    std::string roomName_;       // the room's output; "" for none
    bool roomNotListedTold_ = false;

    // Set by the device's thread as its last act.
    const std::shared_ptr<std::atomic<bool>> ended_ = std::make_shared<std::atomic<bool>>(false);

    std::thread thread_;
};

}  // namespace quellon::audio
