// When the output device opens, closes, or is opened afresh: one rule over what the device's
// thread sees, apart from SDL and the clock, so that it can be followed case by case.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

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

// The name to open the output `wanted` by, among the names listed now. SDL tells outputs of the
// same name apart by a number, "Cable (2)", and counts on for one that went and came back (a
// sound server's sink unloaded and loaded again): the name itself, else the newest numbered one,
// else `wanted` (which then fails to open, as it should).
std::string ListedOutputName(const std::vector<std::string>& listed, std::string_view wanted);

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

// What the device's thread knows of one output when it looks, the default one's or the room's.
struct OutputView {
    bool open = false;
    bool gone = false;                     // the system said the open output is gone (unplugged,
                                           // server died)
    DeviceClock::duration sinceFailure{};  // since its last failed opening
    int failures = 0;                      // its failed openings in a row
};

// The second output, which the room of a voice chat hears: opened and closed with the default
// output, and opened afresh on its own when it alone goes.
struct RoomView : OutputView {
    bool wanted = false;  // the board was asked to play to one
};

// What the device's thread knows when it looks: the default output, and what the voices do.
struct DeviceView : OutputView {
    OutputKind output;                   // what the open device's output is
    bool started = false;                // the open device has asked for samples at least once
    bool asked = false;                  // a voice asked for output since the last look
    bool waiting = false;                // a voice has samples waiting to be heard
    bool active = false;                 // ... or is about to sound
    DeviceClock::duration sinceSound{};  // since a voice was last heard
    DeviceClock::duration sinceFed{};    // since the sound given to the device ran out; 0 while
                                         // it has some left to play
    RoomView room;
};

struct DeviceStep {
    // Close and Reopen take the room's output with the default one; OpenRoom opens the room's
    // alone, ReopenRoom closes it first.
    enum class Do { Nothing, Open, Close, Reopen, OpenRoom, ReopenRoom } what = Do::Nothing;
    // When to look again if nothing else happens; max() means only when asked.
    DeviceClock::duration lookAgainIn = DeviceClock::duration::max();
};

DeviceStep NextDeviceStep(const DeviceView& view, const DeviceTimings& timings);

// The wait before the next try after `failures` failed openings in a row.
std::chrono::milliseconds RetryDelay(int failures, const DeviceTimings& timings);

}  // namespace quellon::audio
