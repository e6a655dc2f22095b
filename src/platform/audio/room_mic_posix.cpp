#include <cstdint>
#include <string>
#include <vector>

#include "platform/audio/pulse_session_posix.h"
#include "platform/audio/room_mic.h"
#include "platform/audio/room_mic_rules.h"
#include "platform/os/log.h"

namespace quellon::audio {
namespace {

// The modules of the board's own microphone that the server has loaded now.
std::vector<std::uint32_t> LoadedRoomMicModules(PulseSession& pulse) {
    std::vector<std::uint32_t> found;
    pulse.Ask([&](pa_context* context) {
        return pulse.moduleList(
            context,
            [](pa_context*, const pa_module_info* info, int eol, void* list) {
                if (eol != 0 || info == nullptr || info->name == nullptr) return;
                if (IsRoomMicModule(info->name, info->argument != nullptr ? info->argument : ""))
                    static_cast<std::vector<std::uint32_t>*>(list)->push_back(info->index);
            },
            &found);
    });
    return found;
}

void Unload(PulseSession& pulse, std::uint32_t index) {
    pulse.Ask([&](pa_context* context) {
        return pulse.unloadModule(
            context, index, [](pa_context*, int, void*) {}, nullptr);
    });
}

std::string DefaultSource(PulseSession& pulse) {
    std::string source;
    pulse.Ask([&](pa_context* context) {
        return pulse.serverInfo(
            context,
            [](pa_context*, const pa_server_info* info, void* result) {
                if (info != nullptr && info->default_source_name != nullptr)
                    *static_cast<std::string*>(result) = info->default_source_name;
            },
            &source);
    });
    return source;
}

// Loads a module; its index, or PA_INVALID_INDEX where the server refused.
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

class RoomMicrophone final : public RoomOutput {
  public:
    RoomMicrophone() {
        PulseSession pulse;
        if (!pulse.ok()) {
            QUELLON_LOG(Audio, "no sound server for the board's microphone: it plays as without");
            return;
        }
        // A board that was killed left its set behind: never two.
        for (const std::uint32_t index : LoadedRoomMicModules(pulse)) Unload(pulse, index);
        const std::string source = DefaultSource(pulse);
        for (const ModuleLoad& load : RoomMicModules(source)) {
            const std::uint32_t index = Load(pulse, load);
            if (index == PA_INVALID_INDEX) {
                QUELLON_LOG(Audio, "the sound server refused " << load.module << " "
                                                               << load.arguments
                                                               << ": no microphone of the board's");
                TakeOut(pulse);
                return;
            }
            loaded_.push_back(index);
        }
        if (!IsUsersMicrophone(source))
            QUELLON_LOG(Audio, "no microphone to take into the room (default source \""
                                   << source << "\"): the room hears the board alone");
        name_ = kRoomSinkDescription;
    }
    ~RoomMicrophone() override {
        if (loaded_.empty()) return;
        PulseSession pulse;
        TakeOut(pulse);
    }
    RoomMicrophone(const RoomMicrophone&) = delete;
    RoomMicrophone& operator=(const RoomMicrophone&) = delete;

    std::string Name() const override { return name_; }

  private:
    void TakeOut(PulseSession& pulse) {
        for (auto index = loaded_.rbegin(); index != loaded_.rend(); ++index) Unload(pulse, *index);
        loaded_.clear();
    }

    std::vector<std::uint32_t> loaded_;
    std::string name_;
};

}  // namespace

std::unique_ptr<RoomOutput> MakeRoomMicrophone() { return std::make_unique<RoomMicrophone>(); }

}  // namespace quellon::audio
