#include "platform/audio/device.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/audio/pulse_probe.h"
#include "platform/audio/voice.h"
#include "platform/os/log.h"

namespace quellon::audio {
namespace {

std::int64_t Nanoseconds(DeviceClock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

DeviceClock::time_point TimeOf(std::int64_t ns) {
    return DeviceClock::time_point(
        std::chrono::duration_cast<DeviceClock::duration>(std::chrono::nanoseconds(ns)));
}

// Starts SDL's audio; SDL_AUDIODRIVER and SDL_DISKAUDIOFILE are read now, by SDL itself.
bool StartSoundSystem() {
    const char* asked = SDL_getenv("SDL_AUDIODRIVER");
    if (OutputKindOf(asked != nullptr ? asked : "").needsServerOutput &&
        PulseServerWithoutOutput()) {
        // SDL's PulseAudio driver would crash on it (pulse_probe.h): not started until the
        // server has an output, looked for again at each try.
        SDL_SetError("the sound server has no output");
        return false;
    }
    return SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
}

// The outputs as SDL lists them now.
std::vector<std::string> ListedOutputs() {
    std::vector<std::string> names;
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 0); name != nullptr)
            names.emplace_back(name);
    return names;
}

}  // namespace

Device::Device(DeviceSettings settings, std::vector<std::shared_ptr<Voice>> voices)
    : settings_(std::move(settings)),
      voices_(std::move(voices)),
      roomSound_(static_cast<std::size_t>(std::max(settings_.frequency, 1))) {}  // half a second

std::shared_ptr<Device> Device::Start(DeviceSettings settings,
                                      std::vector<std::shared_ptr<Voice>> voices) {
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
        if (stopped_) return;
        stopped_ = stop_ = true;
        wake_.notify_one();
        // A microphone of the board's own is taken out of the server on the way out, within a
        // budget of its own (a second): closing waits for it too, so that a closed board leaves
        // nothing behind on the server.
        const auto patience =
            settings_.makeRoom ? std::chrono::milliseconds(1500) : std::chrono::milliseconds(250);
        done = finished_.wait_for(lock, patience, [this] { return done_; });
    }
    if (done) {
        thread_.join();
    } else {
        QUELLON_LOG(Audio, "the sound server is slow to answer: the device is closed once it does");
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

void Device::Run([[maybe_unused]] std::shared_ptr<Device> self) {
    SDL_SetMainReady();
    // SIGINT and SIGTERM end the program as closing its window does, not through an SDL quit
    // event that nobody reads.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The room's output of the board's own is there before the first opening, and goes once the
    // device is closed for good.
    std::unique_ptr<RoomOutput> madeRoom = settings_.makeRoom ? settings_.makeRoom() : nullptr;
    roomName_ = madeRoom ? madeRoom->Name() : settings_.roomOutput;
    // Started here, not on the window's thread: connecting to the sound server takes a while,
    // which neither the window's start nor a click waits for. The device opens at once, so that
    // the first click is heard as fast as any other; it closes again when idle.
    TryOpen();
    {
        std::lock_guard lock(mutex_);
        available_ = open_ ? 1 : 0;
        tried_.notify_all();
    }
    std::uint64_t seen = 0;
    bool asked = false;  // a voice asked and no opening has been tried since
    DeviceClock::duration wait = DeviceClock::duration::zero();
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            const auto ready = [&] { return stop_ || wanted_ != seen; };
            if (wait == DeviceClock::duration::max())
                wake_.wait(lock, ready);
            else if (wait > DeviceClock::duration::zero())
                wake_.wait_for(lock, wait, ready);
            if (stop_) break;
            asked = asked || wanted_ != seen;
            seen = wanted_;
        }
        const DeviceStep step = NextDeviceStep(CurrentView(asked), settings_.timings);
        wait = step.lookAgainIn;
        switch (step.what) {
            case DeviceStep::Do::Nothing:
                continue;
            case DeviceStep::Do::Close:
                CloseNow();
                QUELLON_LOG(Audio, "idle: the audio device is closed until the next sound");
                break;
            case DeviceStep::Do::Reopen:
                QUELLON_LOG(Audio,
                            "the audio device went away: the default output is opened again");
                CloseNow();
                TryOpen();
                break;
            case DeviceStep::Do::Open:
                TryOpen();
                break;
            case DeviceStep::Do::ReopenRoom:
                QUELLON_LOG(Audio, "the room's output went away: it is opened again");
                room_.Close();
                OpenRoom();
                break;
            case DeviceStep::Do::OpenRoom:
                OpenRoom();
                break;
        }
        asked = false;
        wait = DeviceClock::duration::zero();  // looked at again as it now is
    }
    CloseNow();
    madeRoom.reset();
    StopAudio();
    {
        std::lock_guard lock(mutex_);
        done_ = true;
        finished_.notify_all();
    }
    ended_->store(true, std::memory_order_release);
    // `self` goes last: when the owner let go meanwhile, the device ends here.
}

bool Device::Outlet::Tried(bool opened) {
    if (opened) return std::exchange(failures, 0) > 0;
    lastFailure = DeviceClock::now();
    return failures++ == 0;
}

OutputView Device::Outlet::View(DeviceClock::time_point now) const {
    OutputView view;
    const std::uint32_t open = id.load();
    view.open = open != 0;
    // SDL keeps calling for samples on a device it has given up on (and throws them away); it
    // says so only here.
    view.gone = open != 0 && SDL_GetAudioDeviceStatus(open) == SDL_AUDIO_STOPPED;
    view.sinceFailure = now - lastFailure;
    view.failures = failures;
    return view;
}

void Device::Outlet::Close() {
    const std::uint32_t open = id.exchange(0);
    if (open != 0) SDL_CloseAudioDevice(open);
}

DeviceView Device::CurrentView(bool asked) const {
    const auto now = DeviceClock::now();
    DeviceView view;
    static_cast<OutputView&>(view) = device_.View(now);
    static_cast<OutputView&>(view.room) = room_.View(now);
    view.room.wanted = !roomName_.empty();
    view.output = output_;
    view.asked = asked;
    for (const auto& voice : voices_) {
        view.waiting = view.waiting || voice->Waiting();
        view.active = view.active || voice->Active();
    }
    view.sinceSound = now - TimeOf(lastSound_.load());
    view.started = lastPeriod_.load() != openedAt_;
    view.sinceFed = std::max(now - TimeOf(fedUntil_.load()), DeviceClock::duration::zero());
    return view;
}

// SDL picks its driver once, as its audio starts. Where none could start, or only one that
// cannot reach the sound server (no server yet at log-in: SDL falls back to ALSA, which starts
// but opens nothing), SDL's audio is started afresh at each failed try, so that a server that
// came later is found. A PulseAudio server that died and came back needs no such restart: SDL
// 2.26's PulseAudio driver connects afresh for each device it opens, so a plain reopening
// reaches the new server. Nor may that driver be restarted: started while the server has no
// output at all (the only headset unplugged), SDL 2.26 reads the server's default output name,
// null then, and crashes. For the same reason its first start waits until the server has an
// output (StartAudio). What this cannot reach: once started, that driver's own thread reads the
// same name again at every change of an output or input, and crashes the same way on a change
// that comes while the server has no output (a microphone's volume set after the only headset
// went, on a server that keeps no stand-in output). Only a later SDL, or an output of the
// program's own, avoids that.
void Device::TryOpen() {
    if (settings_.beforeOpen) settings_.beforeOpen();
    if (!audio_) StartAudio();
    bool opened = audio_ && OpenNow();
    if (!opened && audio_ && !output_.reconnects) {
        StopAudio();
        StartAudio();
        opened = audio_ && OpenNow();
    }
    if (device_.Tried(opened)) {
        if (opened)
            QUELLON_LOG(Audio, "the audio device is back");
        else
            QUELLON_LOG(Audio, "no audio device: " << SDL_GetError());
    }
    if (opened) OpenRoom();
}

void Device::StartAudio() {
    if (!StartSoundSystem()) return;
    audio_ = true;
    const char* driver = SDL_GetCurrentAudioDriver();
    output_ = OutputKindOf(driver != nullptr ? driver : "?");
}

void Device::StopAudio() {
    if (!audio_) return;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audio_ = false;
}

// Opens an output by its name (none: the default output, whichever the system has now) for the
// callback given; 0 when it cannot. No change allowed: SDL converts to whatever the hardware
// takes.
std::uint32_t Device::OpenOutput(const char* name, void (*callback)(void*, std::uint8_t*, int)) {
    SDL_AudioSpec want{};
    want.freq = settings_.frequency;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(settings_.frames);
    want.callback = callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    return SDL_OpenAudioDevice(name, 0, &want, &have, 0);
}

bool Device::OpenNow() {
    const SDL_AudioDeviceID id = OpenOutput(nullptr, &Device::Callback);
    if (id == 0) return false;
    bool stopping = false;
    {
        std::lock_guard lock(mutex_);
        stopping = stop_;
    }
    if (stopping) {
        // Its owner let go while it was being opened: it never starts.
        SDL_CloseAudioDevice(id);
        return true;
    }
    device_.id = id;
    // Silence, and the periods asked for, are counted from the opening.
    const auto now = Nanoseconds(DeviceClock::now());
    lastSound_ = now;
    lastPeriod_ = now;
    fedUntil_ = now;
    openedAt_ = now;
    open_ = true;
    ++openings_;
    SDL_PauseAudioDevice(id, 0);
    return true;
}

void Device::OpenRoom() {
    if (roomName_.empty() || room_.id.load() != 0 || !audio_) return;
    const std::vector<std::string> outputs = ListedOutputs();
    const std::string listed = ListedOutputName(outputs, roomName_);
    if (settings_.roomNotListed && !roomNotListedTold_ && !settings_.makeRoom &&
        std::find(outputs.begin(), outputs.end(), listed) == outputs.end()) {
        roomNotListedTold_ = true;
        settings_.roomNotListed(outputs);
    }
    const SDL_AudioDeviceID id = OpenOutput(listed.c_str(), &Device::RoomCallback);
    if (room_.Tried(id != 0)) {
        if (id != 0)
            QUELLON_LOG(Audio, "the room's output is back");
        else
            QUELLON_LOG(Audio, "the room's output \"" << roomName_ << "\" cannot be opened ("
                                                      << SDL_GetError()
                                                      << "): the board plays to the default "
                                                         "output alone until it can");
    }
    if (id == 0) return;
    room_.id = id;
    SDL_PauseAudioDevice(id, 0);
}

void Device::CloseNow() {
    room_.Close();
    if (device_.id.load() == 0) return;
    device_.Close();
    open_ = false;
}

void Device::Callback(void* self, std::uint8_t* stream, int length) {
    static_cast<Device*>(self)->Mix(reinterpret_cast<std::int16_t*>(stream),
                                    static_cast<std::size_t>(length) / sizeof(std::int16_t));
}

void Device::Mix(std::int16_t* out, std::size_t samples) {
    if (SDL_GetAudioDeviceStatus(device_.id) == SDL_AUDIO_STOPPED) {
        // Gone: what SDL asks for now goes nowhere. Nothing is taken from the voices, so a song
        // goes on from where it was heard once a device is open again.
        std::fill(out, out + samples, std::int16_t{0});
        return;
    }
    const auto now = Nanoseconds(DeviceClock::now());
    lastPeriod_.store(now);
    const std::int64_t length =
        static_cast<std::int64_t>(samples / 2) * 1'000'000'000 / std::max(settings_.frequency, 1);
    fedUntil_.store(std::max(fedUntil_.load(), now) + length);
    bool heard = false;
    for (std::size_t done = 0; done < samples;) {
        const std::size_t n = std::min(samples - done, device_.mix.size());
        const std::span<std::int32_t> mix(device_.mix.data(), n);
        std::fill(mix.begin(), mix.end(), 0);
        for (const auto& voice : voices_) heard = voice->MixInto(mix) || heard;
        for (std::size_t i = 0; i < n; ++i)
            out[done + i] = static_cast<std::int16_t>(std::clamp(mix[i], -32768, 32767));
        done += n;
    }
    if (heard) lastSound_.store(now);
    if (room_.id.load() != 0) roomSound_.Write({out, samples});
    if (settings_.tap != nullptr) settings_.tap->OnMixed({out, samples});
}

void Device::RoomCallback(void* self, std::uint8_t* stream, int length) {
    static_cast<Device*>(self)->MixRoom(reinterpret_cast<std::int16_t*>(stream),
                                        static_cast<std::size_t>(length) / sizeof(std::int16_t));
}

// The room hears what the default output was given, as soon as it asks for more. Silence while
// the default output gives nothing (closed, or gone and not yet back). The two outputs run on
// clocks of their own: what piles up beyond one of the audio thread's periods is dropped, so
// that the room lags the host by that much at most (a drift of a few samples a second, dropped
// as it comes, is not heard; a backlog would be, as an echo of the host's).
void Device::MixRoom(std::int16_t* out, std::size_t samples) {
    const std::size_t lag = 2 * static_cast<std::size_t>(std::max(settings_.frames, 1));
    const std::size_t pending = roomSound_.Pending();
    if (pending > samples + lag) roomSound_.Skip(pending - samples - lag);
    for (std::size_t done = 0; done < samples;) {
        const std::size_t n = std::min(samples - done, room_.mix.size());
        const std::span<std::int32_t> mix(room_.mix.data(), n);
        std::fill(mix.begin(), mix.end(), 0);
        roomSound_.MixInto(mix, 128);
        for (std::size_t i = 0; i < n; ++i) out[done + i] = static_cast<std::int16_t>(mix[i]);
        done += n;
    }
}

std::vector<std::string> OutputNames() {
    SDL_SetMainReady();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!StartSoundSystem()) return {};
    std::vector<std::string> names = ListedOutputs();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return names;
}

}  // namespace quellon::audio
