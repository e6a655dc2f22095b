#include "platform/audio/device.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>
#include <string_view>

#include "platform/audio/voice.h"
#include "platform/os/log.h"

namespace quellon::audio {
namespace {

std::int64_t Nanoseconds(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

std::chrono::steady_clock::time_point TimeOf(std::int64_t ns) {
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::nanoseconds(ns)));
}

}  // namespace

Device::Device(DeviceSettings settings, std::vector<Voice*> voices)
    : settings_(std::move(settings)), voices_(std::move(voices)), mix_(4096) {}

std::shared_ptr<Device> Device::Start(DeviceSettings settings, std::vector<Voice*> voices) {
    std::shared_ptr<Device> device(new Device(std::move(settings), std::move(voices)));
    device->thread_ = std::thread(&Device::Run, device.get(), device);
    return device;
}

Device::~Device() {
    if (thread_.joinable()) thread_.detach();  // only when the last owner is the thread itself
}

void Device::Stop() {
    bool done = false;
    {
        std::unique_lock lock(mutex_);
        stop_ = true;
        wake_.notify_one();
        done = ended_.wait_for(lock, std::chrono::milliseconds(250), [this] { return done_; });
    }
    if (done) {
        thread_.join();
    } else {
        QUELLON_LOG(Audio, "the device is still being opened: it is closed once it opens");
        thread_.detach();
    }
}

void Device::Want() {
    {
        std::lock_guard lock(mutex_);
        ++wanted_;
    }
    wake_.notify_one();
}

bool Device::Available() {
    std::unique_lock lock(mutex_);
    tried_.wait(lock, [this] { return available_ >= 0; });
    return available_ == 1;
}

bool Device::Quiet(std::chrono::steady_clock::time_point now) const {
    for (const Voice* voice : voices_)
        if (voice->Busy()) return false;
    return now - TimeOf(lastSound_.load()) >= settings_.closeWhenIdle;
}

void Device::Run([[maybe_unused]] std::shared_ptr<Device> self) {
    // Started here, not on the window's thread: connecting to the sound server takes a while,
    // which neither the window's start nor a click waits for. SDL_AUDIODRIVER and
    // SDL_DISKAUDIOFILE are read now, by SDL itself.
    SDL_SetMainReady();
    // SIGINT and SIGTERM end the program as closing its window does, not through an SDL quit
    // event that nobody reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        QUELLON_LOG(Audio, "no audio: " << SDL_GetError());
    } else {
        subsystem_ = true;
        const char* driver = SDL_GetCurrentAudioDriver();
        keepOpen_ = settings_.closeWhenIdle.count() <= 0 ||
                    (driver != nullptr && std::string_view(driver) == "disk");
        OpenNow();
    }
    {
        std::lock_guard lock(mutex_);
        if (available_ < 0) available_ = 0;  // SDL's audio could not start
        tried_.notify_all();
    }
    std::uint64_t seen = 0;
    for (;;) {
        bool wanted = false;
        {
            std::unique_lock lock(mutex_);
            const auto ready = [&] { return stop_ || wanted_ != seen; };
            if (open_ && !keepOpen_) {
                // Open, it is looked at again when it may have become idle; closed, nothing
                // wakes this thread but a voice about to sound.
                const auto now = std::chrono::steady_clock::now();
                auto due = TimeOf(lastSound_.load()) + settings_.closeWhenIdle;
                if (due <= now)
                    due =
                        now + std::max(settings_.closeWhenIdle / 4, std::chrono::milliseconds(10));
                wake_.wait_until(lock, due, ready);
            } else {
                wake_.wait(lock, ready);
            }
            if (stop_) break;
            wanted = wanted_ != seen;
            seen = wanted_;
        }
        if (wanted) {
            if (!open_ && subsystem_) OpenNow();
        } else if (open_ && !keepOpen_ && Quiet(std::chrono::steady_clock::now())) {
            CloseNow();
            QUELLON_LOG(Audio, "idle: the audio device is closed until the next sound");
        }
    }
    CloseNow();
    if (subsystem_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    std::lock_guard lock(mutex_);
    done_ = true;
    ended_.notify_all();
    // `self` goes last: when the owner let go meanwhile, the device ends here.
}

void Device::OpenNow() {
    if (settings_.beforeOpen) settings_.beforeOpen();
    SDL_AudioSpec want{};
    want.freq = settings_.frequency;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(settings_.frames);
    want.callback = &Device::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // No change allowed: SDL converts to whatever the hardware takes.
    const SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    if (id == 0) {
        QUELLON_LOG(Audio, "no audio device: " << SDL_GetError());
        std::lock_guard lock(mutex_);
        if (available_ < 1) available_ = 0;
        tried_.notify_all();
        return;
    }
    device_ = id;
    // Silence is counted from the opening.
    lastSound_ = Nanoseconds(std::chrono::steady_clock::now());
    bool stopping = false;
    {
        std::lock_guard lock(mutex_);
        available_ = 1;
        tried_.notify_all();
        stopping = stop_;
        open_ = !stopping;
    }
    if (stopping) {
        // Its owner let go while it was being opened: the voices may be gone, it never starts.
        SDL_CloseAudioDevice(id);
        device_ = 0;
        return;
    }
    SDL_PauseAudioDevice(id, 0);
    // Playing voices top up what is heard from now on.
    for (Voice* voice : voices_) voice->Nudge();
}

void Device::CloseNow() {
    if (!open_) return;
    // Returns once the audio thread has left the callback for good.
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    open_ = false;
}

void Device::Callback(void* self, std::uint8_t* stream, int length) {
    static_cast<Device*>(self)->Mix(reinterpret_cast<std::int16_t*>(stream),
                                    static_cast<std::size_t>(length) / sizeof(std::int16_t));
}

void Device::Mix(std::int16_t* out, std::size_t samples) {
    bool heard = false;
    for (std::size_t done = 0; done < samples;) {
        const std::size_t n = std::min(samples - done, mix_.size());
        const std::span<std::int32_t> mix(mix_.data(), n);
        std::fill(mix.begin(), mix.end(), 0);
        for (Voice* voice : voices_) heard = voice->MixInto(mix) || heard;
        for (std::size_t i = 0; i < n; ++i)
            out[done + i] = static_cast<std::int16_t>(std::clamp(mix[i], -32768, 32767));
        done += n;
    }
    if (heard) lastSound_.store(Nanoseconds(std::chrono::steady_clock::now()));
    if (settings_.tap != nullptr) settings_.tap->OnMixed({out, samples});
}

}  // namespace quellon::audio
