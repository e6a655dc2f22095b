#include "platform/audio/pulse_session_posix.h"

#include <dlfcn.h>

namespace quellon::audio {
namespace {

template <typename Function>
bool Find(void* library, Function& function, const char* name) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

}  // namespace

PulseSession::PulseSession(std::chrono::milliseconds patience) : patience_(patience) {
    if (!Load()) return;
    loop_ = mainloopNew_();
    if (loop_ == nullptr) return;
    context_ = contextNew_(mainloopApi_(loop_), "quellon");
    if (context_ == nullptr ||
        contextConnect_(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return;
    const auto deadline = std::chrono::steady_clock::now() + patience_;
    while (std::chrono::steady_clock::now() < deadline) {
        const pa_context_state_t state = contextState_(context_);
        if (!PA_CONTEXT_IS_GOOD(state)) return;
        if (state == PA_CONTEXT_READY) {
            ready_ = true;
            return;
        }
        if (!Turn()) return;
    }
}

PulseSession::~PulseSession() {
    if (context_ != nullptr) {
        contextDisconnect_(context_);
        contextUnref_(context_);
    }
    if (loop_ != nullptr) mainloopFree_(loop_);
    if (library_ != nullptr) dlclose(library_);
}

bool PulseSession::Load() {
    library_ = dlopen("libpulse.so.0", RTLD_NOW | RTLD_LOCAL);
    return library_ != nullptr && Find(library_, mainloopNew_, "pa_mainloop_new") &&
           Find(library_, mainloopFree_, "pa_mainloop_free") &&
           Find(library_, mainloopApi_, "pa_mainloop_get_api") &&
           Find(library_, mainloopPrepare_, "pa_mainloop_prepare") &&
           Find(library_, mainloopPoll_, "pa_mainloop_poll") &&
           Find(library_, mainloopDispatch_, "pa_mainloop_dispatch") &&
           Find(library_, contextNew_, "pa_context_new") &&
           Find(library_, contextConnect_, "pa_context_connect") &&
           Find(library_, contextState_, "pa_context_get_state") &&
           Find(library_, contextDisconnect_, "pa_context_disconnect") &&
           Find(library_, contextUnref_, "pa_context_unref") &&
           Find(library_, operationState_, "pa_operation_get_state") &&
           Find(library_, operationUnref_, "pa_operation_unref") &&
           Find(library_, serverInfo, "pa_context_get_server_info") &&
           Find(library_, moduleList, "pa_context_get_module_info_list") &&
           Find(library_, loadModule, "pa_context_load_module") &&
           Find(library_, unloadModule, "pa_context_unload_module");
}

bool PulseSession::Turn() {
    return mainloopPrepare_(loop_, 50'000) >= 0 && mainloopPoll_(loop_) >= 0 &&
           mainloopDispatch_(loop_) >= 0;
}

bool PulseSession::Ask(const std::function<pa_operation*(pa_context*)>& request) {
    if (!ok()) return false;
    pa_operation* operation = request(context_);
    if (operation == nullptr) return false;
    bool answered = false;
    const auto deadline = std::chrono::steady_clock::now() + patience_;
    while (std::chrono::steady_clock::now() < deadline) {
        if (operationState_(operation) != PA_OPERATION_RUNNING) {
            answered = operationState_(operation) == PA_OPERATION_DONE;
            break;
        }
        if (!PA_CONTEXT_IS_GOOD(contextState_(context_)) || !Turn()) break;
    }
    operationUnref_(operation);
    return answered;
}

}  // namespace quellon::audio
