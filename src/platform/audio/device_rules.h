// When the output device opens, closes, or is opened afresh: one rule over what the device's
// thread sees, apart from SDL and the clock, so that it can be followed case by case.
#pragma once

#include <chrono>
#include <string_view>

namespace quellon::audio {

using DeviceClock = std::chrono::steady_clock;

// What a kind of output needs to come back: facts of the output, which the rules decide by.
struct OutputKind {
    // A file written against the clock (SDL's disk driver): never closed while the program runs,
    // since a close would start the recording over.
    bool recording = false;
    // Its driver says when the output goes (a server that died, the only sink unplugged), so a
    // device that asks for little is only a slow one: some servers ask for a period and then
    // for nothing for seconds (PulseAudio's null sink heard by nobody).
    bool saysWhenLost = false;
    // It finds its output again by a plain reopening, without its driver being restarted (and
    // a restart may even harm it: pulse_probe.h).
    bool reconnects = false;
    // Its driver may start only once the sound server has an output (pulse_probe.h).
    bool needsServerOutput = false;
};

// By SDL's name of the driver; "" for the one SDL will pick by itself (PulseAudio first).
OutputKind OutputKindOf(std::string_view driver);

struct DeviceTimings {
    // Once no voice has been heard for this long, the device is closed. Zero keeps it open.
    std::chrono::milliseconds closeWhenIdle{3000};
    // A device that has played out all it was given and asked for nothing more this long while
    // a voice waits to be heard is lost (a sound server that died without a word). Some servers
    // ask for seconds of sound at once and then nothing for as long (PulseAudio's null sink), so
    // what counts is the sound given, not the time between periods. One that has not asked once
    // since it opened is given four times as long (a Bluetooth headset takes its time).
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
    OutputKind output;     // what the open device's output is
    bool gone = false;     // the system said the open device is gone (unplugged, server died)
    bool started = false;  // the open device has asked for samples at least once
    bool asked = false;    // a voice asked for output since the last look
    bool waiting = false;  // a voice has samples waiting to be heard
    bool active = false;   // ... or is about to sound
    DeviceClock::duration sinceSound{};    // since a voice was last heard
    DeviceClock::duration sinceFed{};      // since the sound given to the device ran out; 0
                                           // while it has some left to play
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
