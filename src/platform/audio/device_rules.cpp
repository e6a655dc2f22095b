#include "platform/audio/device_rules.h"

#include <algorithm>

namespace quellon::audio {

OutputKind OutputKindOf(std::string_view driver) {
    struct Row {
        std::string_view driver;
        OutputKind kind;
    };
    // A recording or silence cannot go away; SDL 2.26's PulseAudio driver connects afresh for
    // each device it opens and reports a lost stream itself. Any other driver (ALSA, say) is
    // watched for periods that stop, and restarted when it cannot open.
    static constexpr Row kKinds[] = {
        {"disk", {.recording = true, .saysWhenLost = true, .reconnects = true}},
        {"dummy", {.saysWhenLost = true, .reconnects = true}},
        {"pulseaudio", {.saysWhenLost = true, .reconnects = true, .needsServerOutput = true}},
        {"", {.needsServerOutput = true}},
    };
    for (const Row& row : kKinds)
        if (row.driver == driver) return row.kind;
    return {};
}

std::chrono::milliseconds RetryDelay(int failures, const DeviceTimings& timings) {
    auto delay = timings.retryFirst;
    for (int i = 1; i < failures && delay < timings.retryMost; ++i) delay *= 2;
    return std::min(delay, timings.retryMost);
}

DeviceStep NextDeviceStep(const DeviceView& v, const DeviceTimings& t) {
    using Do = DeviceStep::Do;
    constexpr auto kNever = DeviceClock::duration::max();
    if (v.open) {
        // A lost output is told from a quiet one: the system says so, or the periods stopped
        // coming while there is sound to give. It is closed and the default opened again.
        const auto stalled = v.started ? t.stalled : 4 * t.stalled;
        const bool stopped = !v.output.saysWhenLost && v.waiting && v.sinceFed >= stalled;
        if (v.gone || stopped) return {Do::Reopen, {}};
        if (v.waiting) return {Do::Nothing, t.watch};
        if (v.output.recording || t.closeWhenIdle.count() <= 0) return {Do::Nothing, kNever};
        if (v.active) return {Do::Nothing, t.watch};
        if (v.sinceSound >= t.closeWhenIdle) return {Do::Close, kNever};
        return {Do::Nothing, t.closeWhenIdle - v.sinceSound};
    }
    if (!v.asked && !v.waiting) return {Do::Nothing, kNever};
    if (v.failures == 0) return {Do::Open, {}};
    const DeviceClock::duration due =
        v.asked ? std::chrono::duration_cast<DeviceClock::duration>(t.retryAfterClick)
                : std::chrono::duration_cast<DeviceClock::duration>(RetryDelay(v.failures, t));
    if (v.sinceFailure >= due) return {Do::Open, {}};
    // A new sound that came too soon after a failure is tried once the wait is over; what still
    // waits to be heard is tried again and again, never faster than the back-off.
    return {Do::Nothing, due - v.sinceFailure};
}

}  // namespace quellon::audio
