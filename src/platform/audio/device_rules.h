// When the output device opens, closes, or is opened afresh: one rule over what the device's
// thread sees, apart from SDL and the clock, so that it can be followed case by case.
#pragma once

#include <chrono>

namespace quellon::audio {

using DeviceClock = std::chrono::steady_clock;

struct DeviceTimings {
    // Once no voice has been heard for this long, the device is closed. Zero keeps it open.
    std::chrono::milliseconds closeWhenIdle{3000};
    // A device that asks for no samples this long while a voice waits to be heard is lost (a
    // sound server that died without a word). One that has not asked once since it opened is
    // given four times as long (a Bluetooth headset takes its time).
    std::chrono::milliseconds stalled{500};
    // How often a device that plays is looked at, to tell a lost one.
    std::chrono::milliseconds watch{100};
    // Between failed openings while something wants to sound: the first wait, and the longest.
    std::chrono::milliseconds retryFirst{100};
    std::chrono::milliseconds retryMost{500};
    // A new sound tries at once, but no sooner than this after the last failed try.
    std::chrono::milliseconds retryAfterClick{50};
};

// What the device's thread knows when it looks.
struct DeviceView {
    bool open = false;
    bool keepOpen = false;  // a recording: never closed while the program runs
    bool gone = false;      // the system said the open device is gone (unplugged, server died)
    bool started = false;   // the open device has asked for samples at least once
    bool asked = false;     // a voice asked for output since the last look
    bool waiting = false;   // a voice has samples waiting to be heard
    bool active = false;    // ... or is about to sound
    DeviceClock::duration sinceSound{};    // since a voice was last heard
    DeviceClock::duration sincePeriod{};   // since the device last asked for samples
    DeviceClock::duration sinceFailure{};  // since the last failed opening
    int failures = 0;                      // failed openings in a row
};

struct DeviceStep {
    enum class Do { Nothing, Open, Close, Reopen } what = Do::Nothing;
    // When to look again if nothing else happens; max() means only when asked.
    DeviceClock::duration lookAgainIn = DeviceClock::duration::max();
};

DeviceStep NextDeviceStep(const DeviceView& view, const DeviceTimings& timings);

// The wait before the next try after `failures` failed openings in a row.
std::chrono::milliseconds RetryDelay(int failures, const DeviceTimings& timings);

}  // namespace quellon::audio
