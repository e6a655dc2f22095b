#include "platform/audio/engine.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/app/locations.h"
#include "core/app/paths.h"
#include "platform/os/file_primitives.h"

namespace quellon::audio {
namespace {

constexpr int kMaxVolumeValue = 99;
constexpr int kFullGain = 128;
// 20 log10(128): the quietest step of the mixer's 128 below full.
constexpr double kVolumeRangeDb = 42.14;

VoiceSettings AtRate(VoiceSettings voice, int rate) {
    voice.rate = rate;
    return voice;
}

std::vector<ClipPlace> PlaceOf(std::string_view path, const PathRules& rules) {
    return {{std::string(SplitPath(path, rules).folder), std::string(path)}};
}

std::vector<ClipPlace> PlacesOf(std::span<const std::string> folders, std::string_view fileName,
                                const PathRules& rules) {
    std::vector<ClipPlace> places;
    for (const std::string& folder : folders)
        places.push_back({folder, ProgramFilePath(folder, fileName, rules)});
    return places;
}

}  // namespace

AudioEngine::AudioEngine(DeviceSettings settings, VoiceSettings voices)
    : paths_(os::MakeSystemPrimitives()->Rules()),
      music_(
          std::make_shared<Voice>(AtRate(voices, settings.frequency), static_cast<Output&>(*this))),
      direct_(
          std::make_shared<Voice>(AtRate(voices, settings.frequency), static_cast<Output&>(*this))),
      device_(Device::Start(std::move(settings), {music_, direct_})) {}

AudioEngine::~AudioEngine() {
    // The voices' threads end first (they ask the device for output), then the device and its
    // audio thread, which holds the voices and reads them to the last. No worker is waited for.
    music_->Stop();
    direct_->Stop();
    device_->Stop();
}

void AudioEngine::Open(std::string_view path) { music_->Open(PlaceOf(path, paths_)); }

void AudioEngine::OpenClip(std::span<const std::string> folders, std::string_view fileName) {
    music_->Open(PlacesOf(folders, fileName, paths_));
}

void AudioEngine::Play() { music_->Play(); }

void AudioEngine::Pause() { music_->Pause(); }

void AudioEngine::SetVolume(int left, int) { music_->SetGain(MixerVolume(left)); }

void AudioEngine::PlayClip(std::span<const std::string> folders, std::string_view fileName) {
    direct_->Open(PlacesOf(folders, fileName, paths_));
    direct_->Play();
}

void AudioEngine::Stop() { direct_->Pause(); }

void AudioEngine::PlayDirect(std::string_view path) {
    direct_->Open(PlaceOf(path, paths_));
    direct_->Play();
}

int AudioEngine::MixerVolume(int value) {
    // Loudness is heard in decibels: the slider spans the mixer's range evenly in them, from
    // its quietest step (1 of 128, -42 dB) at 1 to full at 99, and is silent at 0 and below.
    if (value <= 0) return 0;
    if (value >= kMaxVolumeValue) return kFullGain;
    const double decibels =
        kVolumeRangeDb * (1.0 - static_cast<double>(value - 1) / (kMaxVolumeValue - 1));
    const long steps = std::lround(kFullGain * std::pow(10.0, -decibels / 20.0));
    return static_cast<int>(std::clamp<long>(steps, 1, kFullGain));
}

}  // namespace quellon::audio
