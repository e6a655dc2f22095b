#include "platform/audio/sdl_player.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "platform/os/log.h"
#include "platform/os/regular_file.h"

namespace quellon::audio {
namespace {

constexpr int kDirectChannel = 0;
constexpr int kMaxVolumeValue = 99;
// 20 log10(128): the quietest step of the mixer's 128 below full.
constexpr double kVolumeRangeDb = 42.14;

os::RegularFile* FileOf(SDL_RWops* ops) {
    return static_cast<os::RegularFile*>(ops->hidden.unknown.data1);
}

// SDL reads through the program's own handle on a file that is known to be a regular file.
SDL_RWops* ReaderOver(std::unique_ptr<os::RegularFile> file) {
    SDL_RWops* rw = SDL_AllocRW();
    if (rw == nullptr) return nullptr;
    rw->type = SDL_RWOPS_UNKNOWN;
    rw->hidden.unknown.data1 = file.release();
    rw->size = [](SDL_RWops* ops) -> Sint64 { return FileOf(ops)->Size(); };
    rw->seek = [](SDL_RWops* ops, Sint64 offset, int whence) -> Sint64 {
        using From = os::RegularFile::From;
        return FileOf(ops)->Seek(offset, whence == RW_SEEK_SET   ? From::Start
                                         : whence == RW_SEEK_CUR ? From::Current
                                                                 : From::End);
    };
    rw->read = [](SDL_RWops* ops, void* buffer, size_t size, size_t count) -> size_t {
        if (size == 0 || count == 0) return 0;
        return FileOf(ops)->Read(buffer, size * count) / size;
    };
    rw->write = [](SDL_RWops*, const void*, size_t, size_t) -> size_t { return 0; };
    rw->close = [](SDL_RWops* ops) -> int {
        delete FileOf(ops);
        SDL_FreeRW(ops);
        return 0;
    };
    return rw;
}

// Opens a clip for SDL when it is a regular file; nullptr for anything else, without waiting.
SDL_RWops* OpenClip(const std::string& path, std::int64_t maxBytes = -1) {
    auto file = os::OpenRegularFile(path);
    if (file == nullptr) {
        QUELLON_LOG(Audio, "no regular file to play at '" << path << "'");
        return nullptr;
    }
    if (maxBytes >= 0 && (file->Size() <= 0 || file->Size() > maxBytes)) {
        QUELLON_LOG(
            Audio, "'" << path << "' is empty or larger than " << maxBytes << " bytes: not played");
        return nullptr;
    }
    return ReaderOver(std::move(file));
}

// The file's kind as its name tells it, as SDL_mixer guesses when it opens a file itself; the
// content decides for any other name.
Mix_MusicType TypeByName(const std::string& path) {
    const auto dot = path.rfind('.');
    if (dot == std::string::npos) return MUS_NONE;
    std::string ext = path.substr(dot + 1);
    for (auto& c : ext) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (ext == "WAV") return MUS_WAV;
    if (ext == "MP3" || ext == "MPG" || ext == "MPEG" || ext == "MAD") return MUS_MP3;
    if (ext == "OGG") return MUS_OGG;
    if (ext == "FLAC") return MUS_FLAC;
    return MUS_NONE;
}

}  // namespace

SdlAudio::SdlAudio(DeviceSettings settings) : settings_(settings) {
    SDL_SetMainReady();
    // SIGINT and SIGTERM end the program as closing its window does, not through an SDL quit
    // event that nobody reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        QUELLON_LOG(Audio, "no audio: " << SDL_GetError());
        return;
    }
    Mix_Init(MIX_INIT_MP3);
    // SDL_AUDIODRIVER and SDL_DISKAUDIOFILE are read here by SDL itself.
    if (Mix_OpenAudioDevice(settings_.frequency, AUDIO_S16SYS, 2, settings_.frames, nullptr, 0) !=
        0) {
        QUELLON_LOG(Audio, "no audio device: " << Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    device_ = true;
    Mix_AllocateChannels(1);
    Mix_VolumeMusic(MIX_MAX_VOLUME);
    Mix_SetPostMix(&SdlAudio::PostMix, this);
    musicThread_ = std::thread(&SdlAudio::MusicVoiceLoop, this);
    directThread_ = std::thread(&SdlAudio::DirectVoiceLoop, this);
}

SdlAudio::~SdlAudio() {
    if (!device_) return;
    {
        std::lock_guard lock(musicMutex_);
        musicStop_ = true;
    }
    musicWake_.notify_one();
    {
        std::lock_guard lock(directMutex_);
        directStop_ = true;
    }
    directWake_.notify_one();
    musicThread_.join();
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

State SdlAudio::state() {
    if (!device_) return State::Empty;
    std::unique_lock lock(musicMutex_);
    musicIdle_.wait(lock, [this] { return musicQueue_.empty() && !musicBusy_; });
    return CurrentState();
}

State SdlAudio::CurrentState() const {
    if (state_ == State::Playing && Mix_PlayingMusic() == 0) return State::Finished;
    return state_;
}

void SdlAudio::Enqueue(Command command) {
    if (!device_) return;
    {
        std::lock_guard lock(musicMutex_);
        if (command.kind == Command::Kind::Open) {
            // A new Open replaces whatever the calls still waiting would have done: after a
            // burst of clicks only the last clip is opened.
            musicQueue_.clear();
        }
        musicQueue_.push_back(std::move(command));
    }
    musicWake_.notify_one();
}

void SdlAudio::Open(std::string_view path) { Enqueue({Command::Kind::Open, std::string(path)}); }

void SdlAudio::Play(int) { Enqueue({Command::Kind::Play, {}}); }

void SdlAudio::Pause() { Enqueue({Command::Kind::Pause, {}}); }

void SdlAudio::MusicVoiceLoop() {
    for (;;) {
        Command command;
        {
            std::unique_lock lock(musicMutex_);
            musicBusy_ = false;
            if (musicQueue_.empty()) musicIdle_.notify_all();
            musicWake_.wait(lock, [this] { return musicStop_ || !musicQueue_.empty(); });
            if (musicStop_) return;
            command = std::move(musicQueue_.front());
            musicQueue_.pop_front();
            musicBusy_ = true;
        }
        Carry(command);
    }
}

void SdlAudio::Carry(const Command& command) {
    switch (command.kind) {
        case Command::Kind::Open: {
            Mix_HaltMusic();
            if (music_ != nullptr) {
                Mix_FreeMusic(music_);
                music_ = nullptr;
            }
            if (SDL_RWops* clip = OpenClip(command.path)) {
                music_ = Mix_LoadMUSType_RW(clip, TypeByName(command.path), 1);
                if (music_ == nullptr)
                    QUELLON_LOG(Audio, "cannot play '" << command.path << "': " << Mix_GetError());
            }
            state_ = music_ != nullptr ? State::Ready : State::Error;
            break;
        }
        case Command::Kind::Play:
            switch (CurrentState()) {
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
            break;
        case Command::Kind::Pause:
            if (CurrentState() != State::Playing) break;
            Mix_PauseMusic();
            state_ = State::Paused;
            break;
    }
}

void SdlAudio::StartFromBeginning() {
    // SDL_mixer's loops count: 0 plays once, -1 would mean forever.
    state_ = Mix_PlayMusic(music_, 0) == 0 ? State::Playing : State::Error;
}

int SdlAudio::MixerVolume(int value) {
    // Loudness is heard in decibels: the slider spans the mixer's range evenly in them, from
    // its quietest step (1 of 128, -42 dB) at 1 to full at 99, and is silent at 0 and below.
    if (value <= 0) return 0;
    if (value >= kMaxVolumeValue) return MIX_MAX_VOLUME;
    const double decibels =
        kVolumeRangeDb * (1.0 - static_cast<double>(value - 1) / (kMaxVolumeValue - 1));
    const long steps = std::lround(MIX_MAX_VOLUME * std::pow(10.0, -decibels / 20.0));
    return static_cast<int>(std::clamp<long>(steps, 1, MIX_MAX_VOLUME));
}

void SdlAudio::SetVolume(int left, int) {
    // The music volume is the mixer's, not the media's: it holds across later Open calls, so
    // it is set at once, in whatever order it comes with the other calls.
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
        if (SDL_RWops* clip = OpenClip(path, kMaxDirectClipBytes)) {
            chunk = Mix_LoadWAV_RW(clip, 1);
            if (chunk == nullptr)
                QUELLON_LOG(Audio, "cannot play '" << path << "': " << Mix_GetError());
        }
        // A second click while the clip sounds starts it over on the same voice.
        Mix_HaltChannel(kDirectChannel);
        if (direct_ != nullptr) Mix_FreeChunk(direct_);
        direct_ = chunk;
        if (direct_ != nullptr) Mix_PlayChannel(kDirectChannel, direct_, 0);
    }
}

bool SdlAudio::DirectVoiceSounding() const { return device_ && Mix_Playing(kDirectChannel) != 0; }

void SdlAudio::PostMix(void* self, std::uint8_t* stream, int length) {
    PostMixTap* tap = static_cast<SdlAudio*>(self)->tap_.load();
    if (tap == nullptr) return;
    tap->OnMixed({reinterpret_cast<const std::int16_t*>(stream),
                  static_cast<std::size_t>(length) / sizeof(std::int16_t)});
}

}  // namespace quellon::audio
