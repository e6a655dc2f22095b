#include "platform/audio/device_rules.h"

#include <algorithm>
#include <charconv>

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

std::string ListedOutputName(const std::vector<std::string>& listed, std::string_view wanted) {
    std::string found(wanted);
    int newest = 0;
    for (const std::string& name : listed) {
        if (name == wanted) return name;
        // "<wanted> (<n>)"
        const std::string_view rest =
            std::string_view(name).substr(std::min(name.size(), wanted.size()));
        if (!name.starts_with(wanted) || rest.size() < 4 || !rest.starts_with(" (") ||
            !rest.ends_with(")"))
            continue;
        int number = 0;
        const std::string_view digits = rest.substr(2, rest.size() - 3);
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (error == std::errc() && end == digits.data() + digits.size() && number > newest) {
            newest = number;
            found = name;
        }
    }
    return found;
}

std::chrono::milliseconds RetryDelay(int failures, const DeviceTimings& timings) {
    auto delay = timings.retryFirst;
    for (int i = 1; i < failures && delay < timings.retryMost; ++i) delay *= 2;
    return std::min(delay, timings.retryMost);
}

namespace {

// How long after a failed opening the next is tried: at once after none, soon for a new sound,
// after the back-off for what waits.
DeviceClock::duration RetryDue(bool asked, int failures, const DeviceTimings& t) {
    if (failures == 0) return DeviceClock::duration::min();
    return asked ? std::chrono::duration_cast<DeviceClock::duration>(t.retryAfterClick)
                 : std::chrono::duration_cast<DeviceClock::duration>(RetryDelay(failures, t));
}

}  // namespace

DeviceStep NextDeviceStep(const DeviceView& v, const DeviceTimings& t) {
    using Do = DeviceStep::Do;
    constexpr auto kNever = DeviceClock::duration::max();
    if (v.open) {
        // A lost output is told from a quiet one: the system says so, or the periods stopped
        // coming while there is sound to give. It is closed and the default opened again.
        const auto stalled = v.started ? t.stalled : 4 * t.stalled;
        const bool stopped = !v.output.saysWhenLost && v.waiting && v.sinceFed >= stalled;
        if (v.gone || stopped) return {Do::Reopen, {}};
        // The room's output comes and goes apart from the default one (a virtual cable's
        // program restarted): tried again while something sounds, as a closed device is.
        if (v.room.open && v.room.gone) return {Do::ReopenRoom, {}};
        if (v.room.wanted && !v.room.open && (v.asked || v.waiting) &&
            v.room.sinceFailure >= RetryDue(v.asked, v.room.failures, t))
            return {Do::OpenRoom, {}};
        if (v.waiting) return {Do::Nothing, t.watch};
        if (v.output.recording || t.closeWhenIdle.count() <= 0) return {Do::Nothing, kNever};
        if (v.active) return {Do::Nothing, t.watch};
        if (v.sinceSound >= t.closeWhenIdle) return {Do::Close, kNever};
        return {Do::Nothing, t.closeWhenIdle - v.sinceSound};
    }
    if (!v.asked && !v.waiting) return {Do::Nothing, kNever};
    const DeviceClock::duration due = RetryDue(v.asked, v.failures, t);
    if (v.sinceFailure >= due) return {Do::Open, {}};
    // A new sound that came too soon after a failure is tried once the wait is over; what still
    // waits to be heard is tried again and again, never faster than the back-off.
    return {Do::Nothing, due - v.sinceFailure};
}

}  // namespace quellon::audio
