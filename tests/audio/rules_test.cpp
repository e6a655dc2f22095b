// The voice's and the device's rules, case by case, with no thread, no SDL and no clock.
#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <string>

#include "platform/audio/device_rules.h"
#include "platform/audio/voice_rules.h"

namespace quellon::audio {
namespace {

using namespace std::chrono_literals;
using E = VoiceEvent;

const char* Name(State s) {
    switch (s) {
        case State::Empty:
            return "Empty";
        case State::Error:
            return "Error";
        case State::Ready:
            return "Ready";
        case State::Playing:
            return "Playing";
        case State::Paused:
            return "Paused";
        case State::Finished:
            return "Finished";
    }
    return "?";
}

std::string Describe(const VoiceModel& m) {
    return std::string(Name(m.state)) +
           (m.opening ? std::string("+opening to ") + Name(m.onOpened) : "");
}

// Every state and call a voice meets, one row each: where it goes and what it does.
TEST(VoiceRules, EachEventInEachState) {
    constexpr auto kReady = State::Ready, kPlay = State::Playing, kPause = State::Paused;
    constexpr VoiceModel kOpening{State::Playing, true, kReady};
    constexpr VoiceModel kOpeningToPlay{State::Playing, true, kPlay};
    const struct {
        VoiceModel from;
        VoiceEvent event;
        VoiceModel to;
        std::uint32_t actions;
    } rows[] = {
        // Open: what is held sounds on while the file opens; nothing else is done yet.
        {{State::Empty}, E::Open, {State::Empty, true, kReady}, kStartOpen},
        {{State::Playing}, E::Open, kOpening, kStartOpen},
        {kOpeningToPlay, E::Open, kOpening, kStartOpen},  // a new Open forgets the Play before
        {{State::Paused}, E::Open, {State::Paused, true, kReady}, kStartOpen},
        // Play
        {{State::Empty}, E::Play, {State::Empty}, 0},
        {{State::Error}, E::Play, {State::Error}, 0},
        {{State::Ready}, E::Play, {State::Playing}, kSound | kWantOutput},
        {{State::Paused}, E::Play, {State::Playing}, kSound | kWantOutput},
        {{State::Playing}, E::Play, {State::Playing}, 0},
        {{State::Finished}, E::Play, {State::Finished, true, kPlay}, kStartOpen | kWantOutput},
        {kOpening, E::Play, kOpeningToPlay, kWantOutput},
        // Pause
        {{State::Playing}, E::Pause, {State::Paused}, kSilence},
        {{State::Ready}, E::Pause, {State::Ready}, 0},
        {{State::Empty}, E::Pause, {State::Empty}, 0},
        {kOpeningToPlay, E::Pause, {State::Paused, true, kPause}, kSilence},
        {{State::Empty, true, kPause}, E::Play, {State::Empty, true, kPlay}, kWantOutput},
        // The file opened: heard only when its Play came, whenever the Play came.
        {kOpeningToPlay, E::Opened, {State::Playing}, kTakeOpened | kSound | kWantOutput},
        {kOpening, E::Opened, {State::Ready}, kSilence | kTakeOpened},
        {{State::Empty, true, kPause}, E::Opened, {State::Paused}, kSilence | kTakeOpened},
        {{State::Paused, true, kPlay},
         E::Opened,
         {State::Playing},
         kTakeOpened | kSound | kWantOutput},
        {{State::Playing}, E::Opened, {State::Playing}, 0},  // nothing was being opened
        // ... or it had no sound: what it was to replace is gone too.
        {kOpeningToPlay, E::OpenFailed, {State::Error}, kDropCurrent},
        {{State::Ready}, E::OpenFailed, {State::Ready}, 0},
        // ... or it hangs: what it replaces stops now; the opening goes on.
        {kOpeningToPlay, E::OpenSlow, {State::Empty, true, kPlay}, kDropCurrent},
        {{State::Paused, true, kReady}, E::OpenSlow, {State::Empty, true, kReady}, kDropCurrent},
        {{State::Empty, true, kPlay}, E::OpenSlow, {State::Empty, true, kPlay}, 0},
        {{State::Finished, true, kPlay}, E::OpenSlow, {State::Finished, true, kPlay}, 0},
        {{State::Playing}, E::OpenSlow, {State::Playing}, 0},
        // The clip was heard to its end.
        {{State::Playing}, E::Ended, {State::Finished}, kDropCurrent},
        {kOpeningToPlay, E::Ended, {State::Finished, true, kPlay}, kDropCurrent},
        {{State::Paused}, E::Ended, {State::Paused}, 0},
        // A clip that ran dry (a read that hung) has sound again.
        {{State::Playing}, E::Refilled, {State::Playing}, kWantOutput},
        {{State::Paused}, E::Refilled, {State::Paused}, 0},
        // The output comes and goes: the clip holds its place, taking nothing meanwhile.
        {{State::Playing}, E::OutputLost, {State::Playing}, 0},
        {{State::Playing}, E::OutputBack, {State::Playing}, 0},
        {{State::Paused}, E::OutputBack, {State::Paused}, 0},
    };
    for (const auto& row : rows) {
        const VoiceStep step = Step(row.from, row.event);
        const std::string where =
            Describe(row.from) + " on event " + std::to_string(static_cast<int>(row.event));
        EXPECT_EQ(Describe(step.next), Describe(row.to)) << where;
        EXPECT_EQ(step.actions, row.actions) << where;
    }
}

// The board's Open and the Play after it are one change whatever the thread timing: the file's
// answer may come before the Play, between, or after; what is heard in the end is the same.
TEST(VoiceRules, OpenThenPlayIsOneChangeWhateverTheTiming) {
    for (const State before : {State::Empty, State::Playing, State::Paused, State::Finished}) {
        const std::initializer_list<VoiceEvent> orders[] = {
            {E::Open, E::Play, E::Opened},
            {E::Open, E::Opened, E::Play},
            {E::Open, E::Play, E::OpenSlow, E::Opened},
        };
        for (const auto& order : orders) {
            VoiceModel m{before};
            bool newHeardBeforePlay = false, played = false;
            for (const VoiceEvent e : order) {
                const VoiceStep step = Step(m, e);
                if (e == E::Play) played = true;
                if ((step.actions & kTakeOpened) && (step.actions & kSound) && !played)
                    newHeardBeforePlay = true;
                m = step.next;
            }
            EXPECT_EQ(Describe(m), "Playing") << Name(before);
            EXPECT_FALSE(newHeardBeforePlay) << Name(before);
        }
    }
}

DeviceView Open() {
    DeviceView v;
    v.open = true;
    return v;
}

DeviceView Closed(bool asked, bool waiting, int failures = 0, DeviceClock::duration since = {}) {
    DeviceView v;
    v.asked = asked;
    v.waiting = waiting;
    v.active = waiting;
    v.failures = failures;
    v.sinceFailure = since;
    return v;
}

// When the device opens, closes, reopens and retries.
TEST(DeviceRules, OpensClosesReopensAndRetries) {
    using Do = DeviceStep::Do;
    const DeviceTimings t;  // 3 s idle, 500 ms stall, 100 ms watch, 100..500 ms back-off
    constexpr auto kNever = DeviceClock::duration::max();
    const auto with = [](DeviceView v, auto change) {
        change(v);
        return v;
    };
    const struct {
        const char* what;
        DeviceView view;
        Do does;
        DeviceClock::duration lookAgainIn;
    } rows[] = {
        {"closed, nothing to sound: sleeps", Closed(false, false), Do::Nothing, kNever},
        {"closed, a click: opens", Closed(true, false), Do::Open, {}},
        {"closed, a click right after a failure: waits a moment", Closed(true, true, 3, 20ms),
         Do::Nothing, 30ms},
        {"closed, a click a while after a failure: tries at once",
         Closed(true, true, 9, 60ms),
         Do::Open,
         {}},
        {"closed, sound waiting, backing off", Closed(false, true, 2, 150ms), Do::Nothing, 50ms},
        {"closed, sound waiting, back-off over", Closed(false, true, 2, 200ms), Do::Open, {}},
        {"closed, back-off never longer than its most",
         Closed(false, true, 30, 500ms),
         Do::Open,
         {}},
        {"closed, failed, nothing waits any more", Closed(false, false, 5, 10s), Do::Nothing,
         kNever},
        {"open, the system says it is gone",
         with(Open(), [](auto& v) { v.gone = true; }),
         Do::Reopen,
         {}},
        {"open, periods stopped coming while sound waits",
         with(Open(),
              [](auto& v) {
                  v.started = v.waiting = v.active = true;
                  v.sincePeriod = 600ms;
              }),
         Do::Reopen,
         {}},
        {"open, the first period is slow to come",
         with(Open(),
              [](auto& v) {
                  v.waiting = v.active = true;
                  v.sincePeriod = 600ms;
              }),
         Do::Nothing, 100ms},
        {"open, the first period never came",
         with(Open(),
              [](auto& v) {
                  v.waiting = v.active = true;
                  v.sincePeriod = 2s;
              }),
         Do::Reopen,
         {}},
        {"open, periods coming while sound waits: watched",
         with(Open(),
              [](auto& v) {
                  v.waiting = v.active = true;
                  v.sincePeriod = 10ms;
              }),
         Do::Nothing, 100ms},
        {"open and quiet, no period asked for: a quiet device, not a lost one",
         with(Open(),
              [](auto& v) {
                  v.sincePeriod = 10s;
                  v.sinceSound = 1s;
              }),
         Do::Nothing, 2s},
        {"open, quiet long enough: closes", with(Open(), [](auto& v) { v.sinceSound = 3s; }),
         Do::Close, kNever},
        {"open, about to sound: stays",
         with(Open(),
              [](auto& v) {
                  v.active = true;
                  v.sinceSound = 5s;
              }),
         Do::Nothing, 100ms},
        {"a recording is never closed as idle",
         with(Open(),
              [](auto& v) {
                  v.keepOpen = true;
                  v.sinceSound = 1h;
              }),
         Do::Nothing, kNever},
    };
    for (const auto& row : rows) {
        const DeviceStep step = NextDeviceStep(row.view, t);
        EXPECT_EQ(step.what, row.does) << row.what;
        EXPECT_EQ(step.lookAgainIn, row.lookAgainIn) << row.what;
    }
    EXPECT_EQ(RetryDelay(1, t), 100ms);
    EXPECT_EQ(RetryDelay(3, t), 400ms);
    EXPECT_EQ(RetryDelay(1000, t), 500ms);
}

}  // namespace
}  // namespace quellon::audio
