/*
 * Loads libpulse with dlopen, binds each needed symbol, then connects a context on a private main
 * loop, turning that loop until the context is ready, fails or the deadline passes. Every later
 * wait (Ask, ServerChanged) turns the same loop under a bound, so all callbacks run on the
 * caller's thread. The destructor works in reverse order: disconnect and unref the context, free
 * the loop, close the library. A session that never got ready leaves ok() false, and Ask and
 * WatchServer then return false at once.
 */
#include "platform/audio/pulse_session_posix.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdint>

namespace quellon::audio {
namespace {

// Casts the dlsym result to the member's pointer type; false for a missing symbol, which stops
// Load's chain at the first gap.
template <typename Function>
bool Find(void* library, Function& function, const char* name) {
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

}  // namespace

PulseSession::PulseSession(std::chrono::milliseconds patience, Clock::time_point end)
    : patience_(patience), end_(end) {
    // Any early return leaves ready_ false; the destructor still frees whatever was made.
    if (!Load()) return;
    loop_ = mainloopNew_();
    if (loop_ == nullptr) return;
    context_ = contextNew_(mainloopApi_(loop_), "quellon");
    if (context_ == nullptr ||
        contextConnect_(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return;
    // Deadline is the sooner of now plus patience and end_: with patience 500 ms and end_ 200 ms
    // away, the wait lasts 200 ms.
    const auto deadline = Deadline();
    while (Clock::now() < deadline) {
        const pa_context_state_t state = contextState_(context_);
        // A failed or terminated context ends the wait at once rather than spinning to the
        // deadline.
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
           Find(library_, operationCancel_, "pa_operation_cancel") &&
           Find(library_, subscribeCallback_, "pa_context_set_subscribe_callback") &&
           Find(library_, subscribe_, "pa_context_subscribe") &&
           Find(library_, serverInfo, "pa_context_get_server_info") &&
           Find(library_, moduleList, "pa_context_get_module_info_list") &&
           Find(library_, loadModule, "pa_context_load_module") &&
           Find(library_, unloadModule, "pa_context_unload_module");
}

// The 50'000 µs timeout caps each poll at 50 ms, so a caller that checks the clock between turns
// overruns its deadline by about that much at most.
bool PulseSession::Turn() {
    return mainloopPrepare_(loop_, 50'000) >= 0 && mainloopPoll_(loop_) >= 0 &&
           mainloopDispatch_(loop_) >= 0;
}

PulseSession::Clock::time_point PulseSession::Deadline() const {
    return std::min(Clock::now() + patience_, end_);
}

// Reads the live state, so a server that drops the link after ready makes this false while ok()
// stays true.
bool PulseSession::connected() const { return ok() && PA_CONTEXT_IS_GOOD(contextState_(context_)); }

bool PulseSession::Ask(const std::function<pa_operation*(pa_context*)>& request) {
    if (!ok()) return false;
    pa_operation* operation = request(context_);
    if (operation == nullptr) return false;
    const auto deadline = Deadline();
    // Stops on an answer, the deadline, a lost connection or a failed turn; the state is read
    // again afterwards.
    while (operationState_(operation) == PA_OPERATION_RUNNING && Clock::now() < deadline &&
           connected() && Turn()) {
    }
    const pa_operation_state_t state = operationState_(operation);
    // The callback's data lives on the caller's stack: an answer that comes after this return
    // must find no callback left to call.
    if (state == PA_OPERATION_RUNNING) operationCancel_(operation);
    operationUnref_(operation);
    return state == PA_OPERATION_DONE;
}

bool PulseSession::WatchServer() {
    if (!ok()) return false;
    subscribeCallback_(
        context_,
        [](pa_context*, pa_subscription_event_type_t event, std::uint32_t, void* self) {
            // Only server-facility events set the flag; they arrive while a later call turns the
            // loop.
            if ((event & PA_SUBSCRIPTION_EVENT_FACILITY_MASK) == PA_SUBSCRIPTION_EVENT_SERVER)
                static_cast<PulseSession*>(self)->serverChanged_ = true;
        },
        this);
    return Ask([&](pa_context* context) {
        return subscribe_(context, PA_SUBSCRIPTION_MASK_SERVER, nullptr, nullptr);
    });
}

// Bounded by upTo alone, not by patience or end_.
bool PulseSession::ServerChanged(std::chrono::milliseconds upTo) {
    const auto deadline = Clock::now() + upTo;
    while (!serverChanged_ && Clock::now() < deadline && connected() && Turn()) {
    }
    const bool changed = serverChanged_;
    // Cleared after reading, so each change is reported by one call only.
    serverChanged_ = false;
    return changed;
}

}  // namespace quellon::audio
