#include "platform/audio/sdl_player.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_mixer.h>

#include <string>

namespace quellon::audio {
namespace {

constexpr int kDirectChannel = 0;
constexpr int kMaxVolumeValue = 99;

}  // namespace

SdlAudio::SdlAudio(DeviceSettings settings) : settings_(settings) {
    SDL_SetMainReady();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
    Mix_Init(MIX_INIT_MP3);
    // SDL_AUDIODRIVER and SDL_DISKAUDIOFILE are read here by SDL itself.
    if (Mix_OpenAudioDevice(settings_.frequency, AUDIO_S16SYS, 2, settings_.frames, nullptr, 0) !=
        0) {
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    device_ = true;
    Mix_AllocateChannels(1);
    Mix_VolumeMusic(MIX_MAX_VOLUME);
    Mix_SetPostMix(&SdlAudio::PostMix, this);
    directThread_ = std::thread(&SdlAudio::DirectVoiceLoop, this);
}

SdlAudio::~SdlAudio() {
    if (!device_) return;
    {
        std::lock_guard lock(directMutex_);
        directStop_ = true;
    }
    directWake_.notify_one();
    directThread_.join();
    Mix_SetPostMix(nullptr, nullptr);
    Mix_HaltMusic();
    Mix_HaltChannel(-1);
    if (music_ != nullptr) Mix_FreeMusic(music_);
    if (direct_ != nullptr) Mix_FreeChunk(direct_);
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

State SdlAudio::state() const {
    if (state_ == State::Playing && Mix_PlayingMusic() == 0) return State::Finished;
    return state_;
}

void SdlAudio::Open(std::string_view path) {
    if (!device_) return;
    Mix_HaltMusic();
    if (music_ != nullptr) {
        Mix_FreeMusic(music_);
        music_ = nullptr;
    }
    // SDL takes UTF-8 file names on every platform.
    music_ = Mix_LoadMUS(std::string(path).c_str());
    state_ = music_ != nullptr ? State::Ready : State::Error;
}

void SdlAudio::StartFromBeginning() {
    // SDL_mixer's loops count: 0 plays once, -1 would mean forever.
    state_ = Mix_PlayMusic(music_, 0) == 0 ? State::Playing : State::Error;
}

void SdlAudio::Play(int) {
    switch (state()) {
        case State::Empty:
        case State::Error:
        case State::Playing:
            break;
        case State::Ready:
        case State::Finished:
            StartFromBeginning();
            break;
        case State::Paused:
            Mix_ResumeMusic();
            state_ = State::Playing;
            break;
    }
}

void SdlAudio::Pause() {
    if (state() != State::Playing) return;
    Mix_PauseMusic();
    state_ = State::Paused;
}

int SdlAudio::MixerVolume(int value) {
    if (value <= 0) return 0;
    if (value >= kMaxVolumeValue) return MIX_MAX_VOLUME;
    return (value * MIX_MAX_VOLUME + kMaxVolumeValue / 2) / kMaxVolumeValue;
}

void SdlAudio::SetVolume(int left, int) {
    // The music volume is the mixer's, not the media's: it holds across later Open calls.
    if (device_) Mix_VolumeMusic(MixerVolume(left));
}

void SdlAudio::PlayMp3(int, std::string_view path) {
    if (!device_) return;
    {
        std::lock_guard lock(directMutex_);
        directRequest_ = std::string(path);  // a newer click replaces one not yet started
    }
    directWake_.notify_one();
}

void SdlAudio::DirectVoiceLoop() {
    for (;;) {
        std::string path;
        {
            std::unique_lock lock(directMutex_);
            directWake_.wait(lock, [this] { return directStop_ || directRequest_.has_value(); });
            if (directStop_) return;
            path = std::move(*directRequest_);
            directRequest_.reset();
        }
        Mix_Chunk* chunk = nullptr;
        if (SDL_RWops* file = SDL_RWFromFile(path.c_str(), "rb")) {
            const Sint64 size = SDL_RWsize(file);
            if (size > 0 && size <= kMaxDirectClipBytes) {
                chunk = Mix_LoadWAV_RW(file, 1);
            } else {
                SDL_RWclose(file);
            }
        }
        // A second click while the clip sounds starts it over on the same voice.
        Mix_HaltChannel(kDirectChannel);
        if (direct_ != nullptr) Mix_FreeChunk(direct_);
        direct_ = chunk;
        if (direct_ != nullptr) Mix_PlayChannel(kDirectChannel, direct_, 0);
    }
}

bool SdlAudio::DirectVoiceSounding() const {
    return device_ && Mix_Playing(kDirectChannel) != 0;
}

void SdlAudio::PostMix(void* self, std::uint8_t* stream, int length) {
    PostMixTap* tap = static_cast<SdlAudio*>(self)->tap_.load();
    if (tap == nullptr) return;
    tap->OnMixed({reinterpret_cast<const std::int16_t*>(stream),
                  static_cast<std::size_t>(length) / sizeof(std::int16_t)});
}

}  // namespace quellon::audio
