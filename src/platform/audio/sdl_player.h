// The shared media player and the direct voice, over SDL2_mixer.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "core/app/ports.h"

struct _Mix_Music;

namespace quellon::audio {

// Sees every mixed period just before it goes to the device.
class PostMixTap {
  public:
    virtual ~PostMixTap() = default;
    // Interleaved stereo, 16-bit signed; called on the audio thread.
    virtual void OnMixed(std::span<const std::int16_t> samples) = 0;
};

// The player's media, as the rules of Open, Play and Pause see it.
enum class State { Empty, Error, Ready, Playing, Paused, Finished };

struct DeviceSettings {
    int frequency = 44100;
    int frames = 256;  // one callback period
    // Once neither voice has sounded for this long the device is closed, so that nothing is fed
    // to the sound server while the board waits; the next call that sounds opens it again. Zero
    // keeps it open. A recording device (SDL's disk driver) is always kept open.
    std::chrono::milliseconds closeWhenIdle{3000};
};

// Every call returns at once. Files are opened and decoded on the player's own threads, one
// for the music voice (its calls are carried out there in the order they were made) and one for
// the direct voice; only regular files are opened, so a pipe or a device under a clip's name
// stays silent instead of holding anything. SDL's audio is started and the device opened by the
// music voice's thread as it starts, so that neither the window's start nor its first click
// waits for the sound server.
class SdlAudio final : public MediaPlayer, public DirectPlayer {
  public:
    // Without a device the object still works and stays silent.
    explicit SdlAudio(DeviceSettings settings = {});
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    // Whether sound can be made here at all (waits for the first opening of the device).
    bool HasDevice();
    // Whether the device is open right now (it is closed while the board is idle).
    bool DeviceOpen();
    // The music voice's state once every call made so far has been carried out (waits for that).
    State state();
    const DeviceSettings& settings() const { return settings_; }

    void Open(std::string_view path) override;
    void Play(int from) override;
    void Pause() override;
    void SetVolume(int left, int right) override;

    // Returns at once: the clip is decoded on the direct voice's own thread a little ahead of
    // what is heard, so a long or broken file never holds the window and starts at once.
    void PlayMp3(int flags, std::string_view path) override;
    bool DirectVoiceSounding();

    // A clip, not an album: larger files are not played by the direct voice.
    static constexpr std::int64_t kMaxDirectClipBytes = 16 << 20;

    void SetPostMixTap(PostMixTap* tap) { tap_.store(tap); }

    // 0 .. 128 for the mixer, from the -1 .. 99 scale of the volume slider, evenly in decibels.
    static int MixerVolume(int value);

  private:
    struct Command {
        enum class Kind { Open, Play, Pause } kind;
        std::string path;
    };

    static void PostMix(void* self, std::uint8_t* stream, int length);
    void MixDirectVoice(std::int16_t* samples, std::size_t count);
    void StartAudio();
    bool EnsureDeviceLocked();
    void CloseDeviceIfIdle();
    void ApplyVolume();
    void Enqueue(Command command);
    void MusicVoiceLoop();
    void Carry(const Command& command);
    State CurrentState() const;
    bool LoadMusic();
    void StartFromBeginning();
    void DirectVoiceLoop();
    void StreamDirectClip(const std::string& path);
    bool DirectVoiceIdle() const;

    DeviceSettings settings_;
    bool subsystem_ = false;          // SDL's audio is initialised (by the music voice's thread)
    std::atomic<int> available_{-1};  // -1 not yet known, 0 no device, 1 sound can be made
    bool keepOpen_ = false;           // a recording device stays open
    std::atomic<PostMixTap*> tap_{nullptr};
    std::atomic<int> volume_{128};  // the music voice's, on the mixer's scale

    // Opening and closing the device; the music voice's thread alone closes it.
    std::mutex deviceMutex_;
    bool deviceOpen_ = false;
    std::chrono::steady_clock::time_point lastSound_;  // music voice's thread only

    // The music voice: calls wait here, in order, for its thread.
    std::mutex musicMutex_;
    std::condition_variable musicWake_;
    std::condition_variable musicIdle_;
    std::deque<Command> musicQueue_;
    bool musicBusy_ = false;
    bool musicStop_ = false;
    bool musicRecheck_ = false;    // the direct voice opened the device meanwhile
    _Mix_Music* music_ = nullptr;  // touched by the music voice's thread only
    State state_ = State::Empty;   // likewise
    // While the device is closed the media is let go and found again by these.
    std::string musicPath_;
    bool musicUnloaded_ = false;
    double resumeAt_ = 0;  // seconds, for paused media
    std::thread musicThread_;

    // The direct voice: the newest request waits here for its thread, which decodes into a
    // ring that the audio thread mixes from. Positions count samples from the start.
    std::mutex directMutex_;
    std::condition_variable directWake_;
    std::optional<std::string> directRequest_;
    bool directStop_ = false;
    std::atomic<bool> directDecoding_{false};
    std::vector<std::int16_t> ring_;
    std::atomic<std::uint64_t> ringWritten_{0};  // by the direct voice's thread
    std::atomic<std::uint64_t> ringRead_{0};     // by the audio thread
    std::atomic<std::uint64_t> ringSkipTo_{0};   // a new clip: what came before is dropped
    std::thread directThread_;
};

}  // namespace quellon::audio
