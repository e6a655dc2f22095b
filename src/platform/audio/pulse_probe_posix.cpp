#include "platform/audio/pulse_probe.h"
#include "platform/audio/pulse_session_posix.h"

namespace quellon::audio {

bool PulseServerWithoutOutput() {
    // Half a second to connect and as long for the answer: a second in all.
    PulseSession pulse(std::chrono::milliseconds(500));
    bool noOutput = false;
    pulse.Ask([&](pa_context* context) {
        return pulse.serverInfo(
            context,
            [](pa_context*, const pa_server_info* info, void* result) {
                *static_cast<bool*>(result) = info != nullptr && info->default_sink_name == nullptr;
            },
            &noOutput);
    });
    return noOutput;
}

}  // namespace quellon::audio
