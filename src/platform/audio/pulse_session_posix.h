// libpulse as SDL itself reaches it: loaded at run time, so that a system without it runs all
// the same, and driven by a main loop of the caller's own thread with a deadline on every wait,
// so that a server that accepts and never answers is given up on. POSIX only.
#pragma once

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

#include <chrono>
#include <functional>

namespace quellon::audio {

class PulseSession {
  public:
    // Connects at once (never starting a server of its own); `ok()` tells whether it is ready.
    explicit PulseSession(std::chrono::milliseconds patience = std::chrono::seconds(1));
    ~PulseSession();
    PulseSession(const PulseSession&) = delete;
    PulseSession& operator=(const PulseSession&) = delete;

    bool ok() const { return context_ != nullptr && ready_; }

    // Starts a request with the context and runs the loop until it is answered or the session's
    // patience has run out; false for a request that could not start or was not answered.
    bool Ask(const std::function<pa_operation*(pa_context*)>& request);

    // The library's functions the board uses; null where it is not loaded.
    decltype(&pa_context_get_server_info) serverInfo = nullptr;
    decltype(&pa_context_get_module_info_list) moduleList = nullptr;
    decltype(&pa_context_load_module) loadModule = nullptr;
    decltype(&pa_context_unload_module) unloadModule = nullptr;

  private:
    bool Load();
    bool Turn();  // one round of the loop, 50 ms at most

    void* library_ = nullptr;
    std::chrono::milliseconds patience_;
    decltype(&pa_mainloop_new) mainloopNew_ = nullptr;
    decltype(&pa_mainloop_free) mainloopFree_ = nullptr;
    decltype(&pa_mainloop_get_api) mainloopApi_ = nullptr;
    decltype(&pa_mainloop_prepare) mainloopPrepare_ = nullptr;
    decltype(&pa_mainloop_poll) mainloopPoll_ = nullptr;
    decltype(&pa_mainloop_dispatch) mainloopDispatch_ = nullptr;
    decltype(&pa_context_new) contextNew_ = nullptr;
    decltype(&pa_context_connect) contextConnect_ = nullptr;
    decltype(&pa_context_get_state) contextState_ = nullptr;
    decltype(&pa_context_disconnect) contextDisconnect_ = nullptr;
    decltype(&pa_context_unref) contextUnref_ = nullptr;
    decltype(&pa_operation_get_state) operationState_ = nullptr;
    decltype(&pa_operation_unref) operationUnref_ = nullptr;
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool ready_ = false;
};

}  // namespace quellon::audio
