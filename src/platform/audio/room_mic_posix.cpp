#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/pulse_session_posix.h"
#include "platform/audio/room_mic.h"
#include "platform/audio/room_mic_rules.h"
#include "platform/os/log.h"

namespace quellon::audio {
namespace {

// The whole set-up, every request to the server included: the device opens after it, so the
// first click waits for it at most this long on a server that accepts and never answers.
constexpr auto kSetUpBudget = std::chrono::seconds(2);
constexpr auto kTakeOutBudget = std::chrono::seconds(1);

// The modules the server has loaded now; nothing where it did not answer.
std::optional<std::vector<ListedModule>> LoadedModules(PulseSession& pulse) {
    std::vector<ListedModule> found;
    const bool answered = pulse.Ask([&](pa_context* context) {
        return pulse.moduleList(
            context,
            [](pa_context*, const pa_module_info* info, int eol, void* list) {
                if (eol != 0 || info == nullptr || info->name == nullptr) return;
                static_cast<std::vector<ListedModule>*>(list)->push_back(
                    {info->index, info->name, info->argument != nullptr ? info->argument : ""});
            },
            &found);
    });
    if (!answered) return std::nullopt;
    return found;
}

void Unload(PulseSession& pulse, std::uint32_t index) {
    pulse.Ask([&](pa_context* context) {
        return pulse.unloadModule(
            context, index, [](pa_context*, int, void*) {}, nullptr);
    });
}

// The default source's name ("" for none); nothing where the server did not answer.
std::optional<std::string> DefaultSource(PulseSession& pulse) {
    std::string source;
    const bool answered = pulse.Ask([&](pa_context* context) {
        return pulse.serverInfo(
            context,
            [](pa_context*, const pa_server_info* info, void* result) {
                if (info != nullptr && info->default_source_name != nullptr)
                    *static_cast<std::string*>(result) = info->default_source_name;
            },
            &source);
    });
    if (!answered) return std::nullopt;
    return source;
}

// Loads a module; its index, or PA_INVALID_INDEX where the server refused or did not answer.
std::uint32_t Load(PulseSession& pulse, const ModuleLoad& load) {
    std::uint32_t index = PA_INVALID_INDEX;
    pulse.Ask([&](pa_context* context) {
        return pulse.loadModule(
            context, load.module.c_str(), load.arguments.c_str(),
            [](pa_context*, std::uint32_t loaded, void* result) {
                *static_cast<std::uint32_t*>(result) = loaded;
            },
            &index);
    });
    return index;
}

// Whether the process that marked a set runs; one that runs as another user does too.
bool Running(long owner) { return kill(static_cast<pid_t>(owner), 0) == 0 || errno == EPERM; }

// The user's microphone looped into the set's sink; PA_INVALID_INDEX where there is none (the
// room then hears the board alone).
std::uint32_t LoopIn(PulseSession& pulse, const RoomSet& set, const std::string& source) {
    const std::optional<ModuleLoad> loopback = RoomLoopback(set, source);
    if (!loopback) {
        QUELLON_LOG(Audio, "no microphone to take into the room (default source \""
                               << source << "\"): the room hears the board alone");
        return PA_INVALID_INDEX;
    }
    const std::uint32_t index = Load(pulse, *loopback);
    if (index == PA_INVALID_INDEX)
        QUELLON_LOG(Audio, "the sound server refused " << loopback->module << " "
                                                       << loopback->arguments
                                                       << ": the room hears the board alone");
    return index;
}

class RoomMicrophone final : public RoomOutput {
  public:
    RoomMicrophone() {
        PulseSession pulse(std::chrono::seconds(1), PulseSession::Clock::now() + kSetUpBudget);
        if (!pulse.ok()) {
            QUELLON_LOG(Audio, "no sound server for the board's microphone: it plays as without");
            return;
        }
        const std::optional<std::vector<ListedModule>> listed = LoadedModules(pulse);
        if (!listed) {
            QUELLON_LOG(Audio, "the sound server does not answer: no microphone of the board's");
            return;
        }
        // A board that was killed left its set behind; a running board's set stays as it is.
        std::vector<ListedModule> kept = *listed;
        for (const std::uint32_t index : LeftoverRoomMicModules(*listed, &Running)) {
            Unload(pulse, index);
            std::erase_if(kept, [&](const ListedModule& m) { return m.index == index; });
        }
        set_ = FreeRoomSet(kept);
        tried_ = true;
        for (const ModuleLoad& load : RoomMicModules(set_, owner_)) {
            const std::uint32_t index = Load(pulse, load);
            if (index == PA_INVALID_INDEX) {
                QUELLON_LOG(Audio, "the sound server refused "
                                       << load.module << " " << load.arguments
                                       << " (or did not answer in time): no microphone of the "
                                          "board's");
                TakeOut(pulse);
                return;
            }
            loaded_.push_back(index);
        }
        const std::string source = DefaultSource(pulse).value_or("");
        const std::uint32_t loopback = LoopIn(pulse, set_, source);
        follower_ = std::thread([this, source, loopback] { Follow(source, loopback); });
        name_ = set_.SinkDescription();
    }
    ~RoomMicrophone() override {
        stop_ = true;
        if (follower_.joinable()) follower_.join();
        if (!tried_) return;
        PulseSession pulse(std::chrono::seconds(1), PulseSession::Clock::now() + kTakeOutBudget);
        TakeOut(pulse);
    }
    RoomMicrophone(const RoomMicrophone&) = delete;
    RoomMicrophone& operator=(const RoomMicrophone&) = delete;

    std::string Name() const override { return name_; }

  private:
    // Everything of the board's set, what the server loaded after the board stopped waiting
    // included (it carries the board's mark); what the board recorded where the server does
    // not list.
    void TakeOut(PulseSession& pulse) {
        std::vector<std::uint32_t> indices(loaded_.rbegin(), loaded_.rend());
        if (const auto listed = LoadedModules(pulse)) indices = RoomMicModulesOf(*listed, owner_);
        for (const std::uint32_t index : indices) Unload(pulse, index);
        loaded_.clear();
    }

    // The follower's thread: the loopback follows the default source as the user changes it (a
    // headset plugged in, a microphone chosen in the desktop's settings). A default that is no
    // microphone of the user's (a monitor, a board's own) leaves the one looped in as it is.
    void Follow(std::string source, std::uint32_t loopback) {
        PulseSession pulse;
        if (!pulse.WatchServer()) {
            QUELLON_LOG(Audio,
                        "the sound server does not tell of a new default microphone: the "
                        "room keeps hearing the one it has");
            return;
        }
        while (!stop_.load()) {
            if (!pulse.ServerChanged(std::chrono::milliseconds(50))) {
                if (!pulse.connected()) return;
                continue;
            }
            const std::optional<std::string> now = DefaultSource(pulse);
            if (!now || *now == source || !IsUsersMicrophone(*now)) continue;
            if (loopback != PA_INVALID_INDEX) Unload(pulse, loopback);
            QUELLON_LOG(Audio, "the room now hears the microphone \"" << *now << "\"");
            source = *now;
            loopback = LoopIn(pulse, set_, source);
        }
    }

    const long owner_ = static_cast<long>(getpid());
    RoomSet set_;
    bool tried_ = false;  // modules may have been loaded: taken out at the end
    std::vector<std::uint32_t> loaded_;
    std::string name_;
    std::atomic<bool> stop_{false};
    // Owns the loopback while it runs; set_ is only read by it.
    std::thread follower_;
};

}  // namespace

std::unique_ptr<RoomOutput> MakeRoomMicrophone() { return std::make_unique<RoomMicrophone>(); }

}  // namespace quellon::audio
