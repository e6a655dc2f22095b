// The board's sound: the shared media player and the direct clip, each a voice of its own,
// mixed by one output device. Every call returns at once and touches no file: clips are looked
// up, opened and decoded by the voices' workers, and the device is opened and closed on its own
// thread, so neither a slow or hung file or folder nor a slow or vanished sound server ever
// holds the window.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "core/app/paths.h"
#include "core/app/ports.h"
#include "platform/audio/device.h"
#include "platform/audio/voice.h"

namespace quellon::audio {

class AudioEngine final : public MediaPlayer, public DirectPlayer, private Output {
  public:
    // Without a device everything still works and stays silent until one can be opened.
    explicit AudioEngine(DeviceSettings settings = {}, VoiceSettings voices = {});
    ~AudioEngine() override;
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    // The shared media player: a new Open cuts off what it held; Play plays what is open (from
    // its start after an Open or once finished, where it was when paused).
    void Open(std::string_view path) override;
    void OpenClip(std::span<const std::string> folders, std::string_view fileName) override;
    void Play() override;
    void Pause() override;
    // -1 .. 99 from the volume slider: the media player's alone, and it holds across Opens.
    void SetVolume(int left, int right) override;

    // The direct clip: apart from the media player, never paused and at full volume; a second
    // click starts it over. PlayDirect takes the clip's full path.
    void PlayClip(std::span<const std::string> folders, std::string_view fileName) override;
    void PlayDirect(std::string_view path);
    // Silences the direct clip; the shared player is left as it is.
    void Stop() override;

    // For tests and benchmarks.
    bool HasDevice() { return device_->Available(); }  // waits for the first opening
    bool DeviceOpen() const { return device_->IsOpen(); }
    int DeviceOpenings() const { return device_->Openings(); }
    State state() { return music_->state(); }  // once every call so far is carried out
    State DirectState() { return direct_->state(); }
    bool DirectVoiceSounding() const { return direct_->Heard(); }
    int Workers() const { return music_->Workers() + direct_->Workers(); }
    const DeviceSettings& settings() const { return device_->settings(); }
    // Expires once the device's thread has ended, which may be after the engine is gone.
    DeviceWatch WatchDevice() const { return device_->Watch(); }

    // 0 .. 128 for the mixer, from the -1 .. 99 scale of the volume slider, evenly in decibels.
    static int MixerVolume(int value);

  private:
    void Want() override { device_->Want(); }

    // How this system writes paths, as its file layer says.
    const PathRules paths_;
    std::shared_ptr<Voice> music_;
    std::shared_ptr<Voice> direct_;
    std::shared_ptr<Device> device_;  // mixes the voices: stopped after them
};

}  // namespace quellon::audio
