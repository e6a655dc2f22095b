#include "platform/audio/sdl_player.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/audio/clip_stream.h"
#include "platform/os/log.h"
#include "platform/os/regular_file.h"

namespace quellon::audio {
namespace {

constexpr int kMaxVolumeValue = 99;
// The direct voice decodes this far ahead of what is heard (one second of stereo samples), in
// blocks of about a quarter of that.
constexpr std::size_t kRingSamples = 44100 * 2;
constexpr std::size_t kDecodeBlock = kRingSamples / 4;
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

// Opens a clip when it is a regular file (and, given a limit, not empty nor over it); nullptr
// for anything else, without waiting.
std::unique_ptr<os::RegularFile> OpenClipFile(const std::string& path, std::int64_t maxBytes) {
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
    return file;
}

SDL_RWops* OpenClip(const std::string& path, std::int64_t maxBytes = -1) {
    auto file = OpenClipFile(path, maxBytes);
    return file != nullptr ? ReaderOver(std::move(file)) : nullptr;
}

// A clip in a container the MPEG decoder does not read, decoded whole by the mixer (a WAV is
// only copied) and handed out a block at a time like a stream.
class WholeClip final : public ClipStream {
  public:
    explicit WholeClip(Mix_Chunk* chunk) : chunk_(chunk) {}
    ~WholeClip() override { Mix_FreeChunk(chunk_); }
    WholeClip(const WholeClip&) = delete;
    WholeClip& operator=(const WholeClip&) = delete;
    std::size_t Read(std::span<std::int16_t> out) override {
        const std::size_t total = chunk_->alen / sizeof(std::int16_t);
        const std::size_t n = std::min(out.size(), total - done_);
        std::memcpy(out.data(), chunk_->abuf + done_ * sizeof(std::int16_t),
                    n * sizeof(std::int16_t));
        done_ += n;
        return n;
    }

  private:
    Mix_Chunk* chunk_;
    std::size_t done_ = 0;
};

// The direct voice's clip as a stream at the device's rate: MPEG audio is decoded as it is
// heard; the mixer's other formats (a WAV under an .mp3 name) are decoded whole.
std::unique_ptr<ClipStream> OpenDirectClip(const std::string& path, int rate) {
    auto file = OpenClipFile(path, SdlAudio::kMaxDirectClipBytes);
    if (file == nullptr) return nullptr;
    unsigned char head[20] = {};
    const std::size_t got = file->Read(head, sizeof head);
    if (file->Seek(0, os::RegularFile::From::Start) != 0) return nullptr;
    if (!IsOtherContainer({head, got})) return OpenMpegStream(std::move(file), rate);
    Mix_Chunk* chunk = Mix_LoadWAV_RW(ReaderOver(std::move(file)), 1);
    if (chunk == nullptr) {
        QUELLON_LOG(Audio, "cannot play '" << path << "': " << Mix_GetError());
        return nullptr;
    }
    return std::make_unique<WholeClip>(chunk);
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
    ring_.assign(kRingSamples, 0);
    musicBusy_ = true;  // until the device's first opening is known
    musicThread_ = std::thread(&SdlAudio::MusicVoiceLoop, this);
    directThread_ = std::thread(&SdlAudio::DirectVoiceLoop, this);
}

// On the music voice's thread, first: connecting to the sound server takes a while, which the
// window's start does not wait for.
void SdlAudio::StartAudio() {
    // SDL_AUDIODRIVER and SDL_DISKAUDIOFILE are read here by SDL itself.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        QUELLON_LOG(Audio, "no audio: " << SDL_GetError());
    } else {
        subsystem_ = true;
        Mix_Init(MIX_INIT_MP3);
        // The disk driver's file is a recording of what was played, against the clock: closing
        // the device would start it over.
        const char* driver = SDL_GetCurrentAudioDriver();
        keepOpen_ =
            settings_.closeWhenIdle.count() <= 0 || (driver && std::string(driver) == "disk");
        lastSound_ = std::chrono::steady_clock::now();
        std::lock_guard lock(deviceMutex_);
        EnsureDeviceLocked();
    }
    {
        std::lock_guard lock(directMutex_);
        if (available_ < 0) available_ = 0;
    }
    directWake_.notify_one();
    ApplyVolume();
}

SdlAudio::~SdlAudio() {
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
    if (deviceOpen_) {
        Mix_SetPostMix(nullptr, nullptr);
        Mix_HaltMusic();
        if (music_ != nullptr) Mix_FreeMusic(music_);
        Mix_CloseAudio();
    }
    if (!subsystem_) return;
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudio::EnsureDeviceLocked() {
    if (deviceOpen_) return true;
    if (available_ == 0) return false;
    if (Mix_OpenAudioDevice(settings_.frequency, AUDIO_S16SYS, 2, settings_.frames, nullptr, 0) !=
        0) {
        QUELLON_LOG(Audio, "no audio device: " << Mix_GetError());
        if (available_ < 0) available_ = 0;
        return false;
    }
    deviceOpen_ = true;
    available_ = 1;
    // The direct voice is mixed in after the mixer's own work; the mixer needs no channels.
    Mix_AllocateChannels(0);
    Mix_VolumeMusic(volume_);
    Mix_SetPostMix(&SdlAudio::PostMix, this);
    return true;
}

void SdlAudio::ApplyVolume() {
    // The device's opener applies the volume too, so a change that finds the device busy is
    // not lost; checked again after setting, since the slider may move meanwhile.
    for (;;) {
        const int volume = volume_;
        {
            std::unique_lock lock(deviceMutex_, std::try_to_lock);
            if (!lock.owns_lock()) return;  // its holder applies volume_ when done
            if (deviceOpen_) Mix_VolumeMusic(volume);
        }
        if (volume_ == volume) return;
    }
}

bool SdlAudio::DirectVoiceIdle() const {
    return !directDecoding_ &&
           std::max(ringRead_.load(), ringSkipTo_.load()) >= ringWritten_.load();
}

void SdlAudio::CloseDeviceIfIdle() {
    if (keepOpen_) return;
    const auto now = std::chrono::steady_clock::now();
    if (Mix_PlayingMusic() != 0 && Mix_PausedMusic() == 0) lastSound_ = now;
    if (now - lastSound_ < settings_.closeWhenIdle) return;
    std::lock_guard lock(deviceMutex_);
    if (!deviceOpen_ || !DirectVoiceIdle()) {
        lastSound_ = now;
        return;
    }
    // The media is let go with the device and found again by its path when played: paused
    // media from where it was paused.
    state_ = CurrentState();
    if (music_ != nullptr) {
        resumeAt_ = state_ == State::Paused ? std::max(0.0, Mix_GetMusicPosition(music_)) : 0.0;
        Mix_HaltMusic();
        Mix_FreeMusic(music_);
        music_ = nullptr;
        musicUnloaded_ = true;
    }
    Mix_SetPostMix(nullptr, nullptr);
    Mix_CloseAudio();
    deviceOpen_ = false;
    QUELLON_LOG(Audio, "idle: the audio device is closed until the next sound");
}

bool SdlAudio::HasDevice() {
    state();
    return available_ == 1;
}

bool SdlAudio::DeviceOpen() {
    state();
    std::lock_guard lock(deviceMutex_);
    return deviceOpen_;
}

State SdlAudio::state() {
    std::unique_lock lock(musicMutex_);
    musicIdle_.wait(lock, [this] { return musicQueue_.empty() && !musicBusy_; });
    return CurrentState();
}

State SdlAudio::CurrentState() const {
    if (state_ == State::Playing && Mix_PlayingMusic() == 0) return State::Finished;
    return state_;
}

void SdlAudio::Enqueue(Command command) {
    if (available_ == 0) return;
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
    StartAudio();
    const auto idleCheck = std::max(std::chrono::milliseconds(10), settings_.closeWhenIdle / 4);
    for (;;) {
        Command command;
        {
            std::unique_lock lock(musicMutex_);
            musicBusy_ = false;
            if (musicQueue_.empty()) musicIdle_.notify_all();
            const auto ready = [this] { return musicStop_ || !musicQueue_.empty(); };
            musicRecheck_ = false;
            bool open = false;
            {
                std::lock_guard device(deviceMutex_);
                open = deviceOpen_ && !keepOpen_;
            }
            if (open) {
                // While the device is open it is checked now and then for being idle; closed,
                // nothing wakes this thread but a call.
                if (!musicWake_.wait_for(lock, idleCheck, ready)) {
                    musicBusy_ = true;  // state() waits: the check reads and may change it
                    lock.unlock();
                    CloseDeviceIfIdle();
                    continue;
                }
            } else {
                musicWake_.wait(lock, [&] { return ready() || musicRecheck_; });
                if (!ready()) continue;  // the direct voice opened it: watched from now on
            }
            if (musicStop_) return;
            command = std::move(musicQueue_.front());
            musicQueue_.pop_front();
            musicBusy_ = true;
        }
        Carry(command);
    }
}

bool SdlAudio::LoadMusic() {
    musicUnloaded_ = false;
    if (SDL_RWops* clip = OpenClip(musicPath_)) {
        music_ = Mix_LoadMUSType_RW(clip, TypeByName(musicPath_), 1);
        if (music_ == nullptr)
            QUELLON_LOG(Audio, "cannot play '" << musicPath_ << "': " << Mix_GetError());
    }
    return music_ != nullptr;
}

void SdlAudio::Carry(const Command& command) {
    if (available_ != 1) return;
    // Calls that may sound open the device first; the others find it as it is.
    const State current = CurrentState();
    const bool sounds =
        command.kind == Command::Kind::Open ||
        (command.kind == Command::Kind::Play &&
         (current == State::Ready || current == State::Finished || current == State::Paused));
    if (sounds) {
        bool open = false;
        {
            std::lock_guard lock(deviceMutex_);
            open = EnsureDeviceLocked();
        }
        ApplyVolume();
        lastSound_ = std::chrono::steady_clock::now();
        if (!open) {
            state_ = State::Error;
            return;
        }
    }
    switch (command.kind) {
        case Command::Kind::Open: {
            Mix_HaltMusic();
            if (music_ != nullptr) {
                Mix_FreeMusic(music_);
                music_ = nullptr;
            }
            musicPath_ = command.path;
            state_ = LoadMusic() ? State::Ready : State::Error;
            break;
        }
        case Command::Kind::Play:
            if (!sounds) break;
            if (current == State::Paused && !musicUnloaded_) {
                Mix_ResumeMusic();
                state_ = State::Playing;
                break;
            }
            if (musicUnloaded_ && !LoadMusic()) {
                state_ = State::Error;
                break;
            }
            // Media let go while idle plays from where it was paused (from its start where the
            // format cannot seek).
            if (current == State::Paused && resumeAt_ > 0 &&
                Mix_FadeInMusicPos(music_, 0, 0, resumeAt_) == 0)
                state_ = State::Playing;
            else
                StartFromBeginning();
            resumeAt_ = 0;
            break;
        case Command::Kind::Pause:
            if (current != State::Playing) break;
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
    volume_ = MixerVolume(left);
    ApplyVolume();
}

void SdlAudio::PlayMp3(int, std::string_view path) {
    if (available_ == 0) return;
    {
        std::lock_guard lock(directMutex_);
        directRequest_ = std::string(path);  // a newer click replaces one not yet started
    }
    directWake_.notify_one();
}

void SdlAudio::DirectVoiceLoop() {
    {
        // Nothing is played before the audio has started (or is known to be missing).
        std::unique_lock lock(directMutex_);
        directWake_.wait(lock, [this] { return directStop_ || available_ >= 0; });
    }
    for (;;) {
        std::string path;
        {
            std::unique_lock lock(directMutex_);
            directWake_.wait(lock, [this] { return directStop_ || directRequest_.has_value(); });
            if (directStop_) return;
            path = std::move(*directRequest_);
            directRequest_.reset();
        }
        StreamDirectClip(path);
    }
}

void SdlAudio::StreamDirectClip(const std::string& path) {
    bool opened = false;
    {
        std::lock_guard lock(deviceMutex_);
        opened = !deviceOpen_;
        if (!EnsureDeviceLocked()) return;
        // Marked busy before the device may be found idle; what is still queued of the clip
        // before is dropped: a second click starts the clip over.
        directDecoding_ = true;
        ringSkipTo_ = ringWritten_.load();
    }
    if (opened) {
        // The music voice's thread waits for calls only while the device is closed: it is told,
        // so that it closes the device again once all is quiet.
        {
            std::lock_guard lock(musicMutex_);
            musicRecheck_ = true;
        }
        musicWake_.notify_one();
    }
    ApplyVolume();
    struct Done {
        std::atomic<bool>& flag;
        ~Done() { flag = false; }
    } done{directDecoding_};
    auto clip = OpenDirectClip(path, settings_.frequency);
    if (clip == nullptr) return;
    std::vector<std::int16_t> block(kDecodeBlock);
    std::size_t have = 0, used = 0;
    for (;;) {
        {
            std::unique_lock lock(directMutex_);
            if (directStop_ || directRequest_.has_value()) return;  // a newer click
        }
        if (used == have) {
            have = clip->Read(block);
            used = 0;
            if (have == 0) return;
        }
        // Into the ring as far as it has room; the audio thread frees it period by period.
        const std::uint64_t written = ringWritten_.load();
        const std::size_t room =
            kRingSamples - static_cast<std::size_t>(written - ringRead_.load());
        const std::size_t n = std::min(room, have - used);
        if (n == 0) {
            std::unique_lock lock(directMutex_);
            directWake_.wait_for(lock, std::chrono::milliseconds(50),
                                 [this] { return directStop_ || directRequest_.has_value(); });
            continue;
        }
        for (std::size_t i = 0; i < n; ++i) ring_[(written + i) % kRingSamples] = block[used + i];
        used += n;
        ringWritten_ = written + n;
    }
}

bool SdlAudio::DirectVoiceSounding() {
    if (available_ != 1) return false;
    std::lock_guard lock(deviceMutex_);
    return deviceOpen_ && !DirectVoiceIdle();
}

void SdlAudio::MixDirectVoice(std::int16_t* samples, std::size_t count) {
    std::uint64_t read = std::max(ringRead_.load(), ringSkipTo_.load());
    const std::uint64_t written = ringWritten_.load();
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(written - read, count));
    for (std::size_t i = 0; i < n; ++i) {
        const int sum = samples[i] + ring_[(read + i) % kRingSamples];
        samples[i] = static_cast<std::int16_t>(std::clamp(sum, -32768, 32767));
    }
    ringRead_ = read + n;
}

void SdlAudio::PostMix(void* self, std::uint8_t* stream, int length) {
    auto* audio = static_cast<SdlAudio*>(self);
    const auto count = static_cast<std::size_t>(length) / sizeof(std::int16_t);
    audio->MixDirectVoice(reinterpret_cast<std::int16_t*>(stream), count);
    PostMixTap* tap = audio->tap_.load();
    if (tap == nullptr) return;
    tap->OnMixed({reinterpret_cast<const std::int16_t*>(stream), count});
}

}  // namespace quellon::audio
