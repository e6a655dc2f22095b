// libpulse as SDL itself reaches it: loaded at run time, so that a system without it runs all
// the same, and driven by a main loop of the caller's own thread with a deadline on every wait,
// so that a server that accepts and never answers is given up on. A request given up on is
// cancelled: its answer, should it come later, is never handed to a callback whose caller has
// gone. POSIX only.
#pragma once

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>
#include <pulse/subscribe.h>

#include <chrono>
#include <functional>

namespace quellon::audio {

class PulseSession {
  public:
    using Clock = std::chrono::steady_clock;

    // Connects at once (never starting a server of its own); `ok()` tells whether it is ready.
    // Each wait lasts `patience` at most, and none goes on past `end`: a task of several
    // requests is given one budget for them all.
    explicit PulseSession(std::chrono::milliseconds patience = std::chrono::seconds(1),
                          Clock::time_point end = Clock::time_point::max());
    ~PulseSession();
    PulseSession(const PulseSession&) = delete;
    PulseSession& operator=(const PulseSession&) = delete;

    bool ok() const { return context_ != nullptr && ready_; }

    // Starts a request with the context and runs the loop until it is answered or the session's
    // patience has run out; false for a request that could not start or was not answered.
    bool Ask(const std::function<pa_operation*(pa_context*)>& request);

    // Asks the server to tell of changes to its defaults (the default source chosen); false
    // where it would not.
    bool WatchServer();
    // Runs the loop until the server told of a change since the last call, or `upTo` went by;
    // whether it told. False at once once the connection is lost.
    bool ServerChanged(std::chrono::milliseconds upTo);
    // Whether the connection still stands.
    bool connected() const;

    // The library's functions the board uses; null where it is not loaded.
    decltype(&pa_context_get_server_info) serverInfo = nullptr;
    decltype(&pa_context_get_module_info_list) moduleList = nullptr;
    decltype(&pa_context_load_module) loadModule = nullptr;
    decltype(&pa_context_unload_module) unloadModule = nullptr;

  private:
    bool Load();
    bool Turn();  // one round of the loop, 50 ms at most
    Clock::time_point Deadline() const;

    void* library_ = nullptr;
    std::chrono::milliseconds patience_;
    Clock::time_point end_;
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
    decltype(&pa_operation_cancel) operationCancel_ = nullptr;
    decltype(&pa_context_set_subscribe_callback) subscribeCallback_ = nullptr;
    decltype(&pa_context_subscribe) subscribe_ = nullptr;
    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    bool ready_ = false;
    bool serverChanged_ = false;  // told by the subscription's callback, on this loop
};

}  // namespace quellon::audio
