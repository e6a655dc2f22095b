// The shared media player and the direct voice, over SDL2_mixer.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "core/app/ports.h"

struct _Mix_Music;
struct Mix_Chunk;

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
};

// Every call returns at once. Files are opened and decoded on the player's own threads, one
// for the music voice (its calls are carried out there in the order they were made) and one for
// the direct voice; only regular files are opened, so a pipe or a device under a clip's name
// stays silent instead of holding anything.
class SdlAudio final : public MediaPlayer, public DirectPlayer {
  public:
    // Opens the device once. Without a device the object still works and stays silent.
    explicit SdlAudio(DeviceSettings settings = {});
    ~SdlAudio() override;
    SdlAudio(const SdlAudio&) = delete;
    SdlAudio& operator=(const SdlAudio&) = delete;

    bool HasDevice() const { return device_; }
    // The music voice's state once every call made so far has been carried out (waits for that).
    State state();
    const DeviceSettings& settings() const { return settings_; }

    void Open(std::string_view path) override;
    void Play(int from) override;
    void Pause() override;
    void SetVolume(int left, int right) override;

    // Returns at once: the clip is decoded whole on the direct voice's own thread, so a long or
    // broken file never holds the window.
    void PlayMp3(int flags, std::string_view path) override;
    bool DirectVoiceSounding() const;

    // A clip, not an album: larger files are not decoded for the direct voice.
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
    void Enqueue(Command command);
    void MusicVoiceLoop();
    void Carry(const Command& command);
    State CurrentState() const;
    void StartFromBeginning();
    void DirectVoiceLoop();

    DeviceSettings settings_;
    bool device_ = false;
    std::atomic<PostMixTap*> tap_{nullptr};

    // The music voice: calls wait here, in order, for its thread.
    std::mutex musicMutex_;
    std::condition_variable musicWake_;
    std::condition_variable musicIdle_;
    std::deque<Command> musicQueue_;
    bool musicBusy_ = false;
    bool musicStop_ = false;
    _Mix_Music* music_ = nullptr;  // touched by the music voice's thread only
    State state_ = State::Empty;   // likewise
    std::thread musicThread_;

    // The direct voice: the newest request waits here for its thread.
    std::mutex directMutex_;
    std::condition_variable directWake_;
    std::optional<std::string> directRequest_;
    bool directStop_ = false;
    Mix_Chunk* direct_ = nullptr;  // touched by the direct voice's thread only
    std::thread directThread_;
};

}  // namespace quellon::audio
