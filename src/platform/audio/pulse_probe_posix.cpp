#include <dlfcn.h>
#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

#include <chrono>

#include "platform/audio/pulse_probe.h"

namespace quellon::audio {
namespace {

// libpulse as SDL itself reaches it: loaded at run time, so that a system without it runs all
// the same. Unloaded again at once.
class Pulse {
  public:
    Pulse() : library_(dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL)) {
        ok_ = library_ != nullptr && Find(mainloopNew, "pa_mainloop_new") &&
              Find(mainloopFree, "pa_mainloop_free") && Find(mainloopApi, "pa_mainloop_get_api") &&
              Find(mainloopPrepare, "pa_mainloop_prepare") &&
              Find(mainloopPoll, "pa_mainloop_poll") &&
              Find(mainloopDispatch, "pa_mainloop_dispatch") &&
              Find(contextNew, "pa_context_new") && Find(contextConnect, "pa_context_connect") &&
              Find(contextState, "pa_context_get_state") &&
              Find(contextDisconnect, "pa_context_disconnect") &&
              Find(contextUnref, "pa_context_unref") &&
              Find(serverInfo, "pa_context_get_server_info") &&
              Find(operationState, "pa_operation_get_state") &&
              Find(operationUnref, "pa_operation_unref");
    }
    ~Pulse() {
        if (library_ != nullptr) dlclose(library_);
    }
    Pulse(const Pulse&) = delete;
    Pulse& operator=(const Pulse&) = delete;
    bool ok() const { return ok_; }

    decltype(&pa_mainloop_new) mainloopNew = nullptr;
    decltype(&pa_mainloop_free) mainloopFree = nullptr;
    decltype(&pa_mainloop_get_api) mainloopApi = nullptr;
    decltype(&pa_mainloop_prepare) mainloopPrepare = nullptr;
    decltype(&pa_mainloop_poll) mainloopPoll = nullptr;
    decltype(&pa_mainloop_dispatch) mainloopDispatch = nullptr;
    decltype(&pa_context_new) contextNew = nullptr;
    decltype(&pa_context_connect) contextConnect = nullptr;
    decltype(&pa_context_get_state) contextState = nullptr;
    decltype(&pa_context_disconnect) contextDisconnect = nullptr;
    decltype(&pa_context_unref) contextUnref = nullptr;
    decltype(&pa_context_get_server_info) serverInfo = nullptr;
    decltype(&pa_operation_get_state) operationState = nullptr;
    decltype(&pa_operation_unref) operationUnref = nullptr;

  private:
    template <typename Function>
    bool Find(Function& function, const char* name) {
        function = reinterpret_cast<Function>(dlsym(library_, name));
        return function != nullptr;
    }

    void* library_;
    bool ok_ = false;
};

enum class Answer { Waiting, NoOutput, HasOutput };

}  // namespace

bool PulseServerWithoutOutput() {
    Pulse pulse;
    if (!pulse.ok()) return false;
    pa_mainloop* loop = pulse.mainloopNew();
    if (loop == nullptr) return false;
    pa_context* context = pulse.contextNew(pulse.mainloopApi(loop), "quellon");
    Answer answer = Answer::Waiting;
    pa_operation* asking = nullptr;
    if (context != nullptr &&
        pulse.contextConnect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
        // A server that accepts and never answers is given up on; each round waits 50 ms at
        // most, so the deadline is looked at.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (answer == Answer::Waiting && std::chrono::steady_clock::now() < deadline) {
            const pa_context_state_t state = pulse.contextState(context);
            if (!PA_CONTEXT_IS_GOOD(state)) break;
            if (state == PA_CONTEXT_READY && asking == nullptr) {
                asking = pulse.serverInfo(
                    context,
                    [](pa_context*, const pa_server_info* info, void* result) {
                        *static_cast<Answer*>(result) =
                            info != nullptr && info->default_sink_name == nullptr
                                ? Answer::NoOutput
                                : Answer::HasOutput;
                    },
                    &answer);
                if (asking == nullptr) break;
            }
            if (pulse.mainloopPrepare(loop, 50'000) < 0 || pulse.mainloopPoll(loop) < 0 ||
                pulse.mainloopDispatch(loop) < 0)
                break;
        }
    }
    if (asking != nullptr) pulse.operationUnref(asking);
    if (context != nullptr) {
        pulse.contextDisconnect(context);
        pulse.contextUnref(context);
    }
    pulse.mainloopFree(loop);
    return answer == Answer::NoOutput;
}

}  // namespace quellon::audio
