// The voice's, its openings' and the device's rules, case by case, with no thread, no SDL and
// no clock.
#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/audio/device_rules.h"
#include "platform/audio/opening_rules.h"
#include "platform/audio/room_mic_rules.h"
#include "platform/audio/voice_rules.h"

namespace quellon::audio {
namespace {

using namespace std::chrono_literals;
using E = VoiceEvent;

// Gives each State its printed name, so the failure messages below can show models as words rather
// than numbers.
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
    // Reached only by a value outside the listed states; the "?" keeps the function from running
    // off its end without a return.
    return "?";
}

// Turns a model into a string that can be compared and printed. The state comes first, then, while
// a file is being opened, the state it goes to once opened. For example {Playing, true, Ready}
// gives "Playing+opening to Ready", and a plain {Paused} gives "Paused".
std::string Describe(const VoiceModel& m) {
    return std::string(Name(m.state)) +
           (m.opening ? std::string("+opening to ") + Name(m.onOpened) : "");
}

// Every state and call a voice meets, one row each: where it goes and what it does.
TEST(VoiceRules, EachEventInEachState) {
    // Short names for the states the opening models go to once their file has opened.
    constexpr auto kReady = State::Ready, kPlay = State::Playing, kPause = State::Paused;
    // kOpening sounds the held clip while a file opens and ends Ready, so the clip is not heard;
    // kOpeningToPlay is the same after a Play came, so it ends Playing.
    constexpr VoiceModel kOpening{State::Playing, true, kReady};
    constexpr VoiceModel kOpeningToPlay{State::Playing, true, kPlay};
    // One row per case: the model before, the event, the model expected after, and the expected
    // action bits, an OR of the k… flags, with 0 when nothing is to be done.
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
    };
    // Each row is stepped once from its own starting model, so no row depends on another.
    for (const auto& row : rows) {
        const VoiceStep step = Step(row.from, row.event);
        // The event is printed as its number because there is no name function for VoiceEvent
        // here.
        const std::string where =
            Describe(row.from) + " on event " + std::to_string(static_cast<int>(row.event));
        // Comparing the Describe strings makes a mismatch print both models in words.
        EXPECT_EQ(Describe(step.next), Describe(row.to)) << where;
        EXPECT_EQ(step.actions, row.actions) << where;
    }
}

// The board's Open and the Play after it are one change whatever the thread timing: the file's
// answer may come before the Play, between, or after; what is heard in the end is the same.
TEST(VoiceRules, OpenThenPlayIsOneChangeWhateverTheTiming) {
    // Every state a voice can hold when the board asks for a new file, each played through every
    // order of events below.
    for (const State before : {State::Empty, State::Playing, State::Paused, State::Finished}) {
        // The answer may come after the Play, before it, or after a slow notice; the third order
        // needs OpenSlow to drop what was sounding and keep the opening.
        const std::initializer_list<VoiceEvent> orders[] = {
            {E::Open, E::Play, E::Opened},
            {E::Open, E::Opened, E::Play},
            {E::Open, E::Play, E::OpenSlow, E::Opened},
        };
        for (const auto& order : orders) {
            VoiceModel m{before};
            // newHeardBeforePlay records any step that both takes the opened file and sounds it
            // while no Play has been seen yet.
            bool newHeardBeforePlay = false, played = false;
            for (const VoiceEvent e : order) {
                const VoiceStep step = Step(m, e);
                // played is set before the step's actions are checked, so a step handling the Play
                // itself counts as after it. In the order Open, Play, Opened, the Opened step
                // brings kTakeOpened and kSound with played already true, so nothing is flagged.
                if (e == E::Play) played = true;
                // In the order Open, Opened, Play, the Opened step must bring kSilence with
                // kTakeOpened, not kSound; only the later Play sounds the file.
                if ((step.actions & kTakeOpened) && (step.actions & kSound) && !played)
                    newHeardBeforePlay = true;
                m = step.next;
            }
            // "Playing" with no "+opening" part means that every order ends on the new file
            // sounding, with nothing still open.
            EXPECT_EQ(Describe(m), "Playing") << Name(before);
            EXPECT_FALSE(newHeardBeforePlay) << Name(before);
        }
    }
}

// ---- the openings ----------------------------------------------------------------------------

const TimePoint kNow = TimePoint{} + 1h;

// Builds a place from a folder and a file in it; In("/a", "x") gives {"/a", "/a/x"}, so places of
// one folder share their first member.
ClipPlace In(const std::string& folder, const std::string& name) {
    return {folder, folder + "/" + name};
}

// A worker on `places` whose call began `ago` (none when negative), at its place `at`.
OpeningWorker Worker(std::uint64_t id, std::vector<ClipPlace> places, std::chrono::milliseconds ago,
                     bool answered = false, std::size_t at = 0) {
    // A negative ago gives the zero time point, which the rows use for a worker whose call has
    // returned. Otherwise the call began at kNow - ago. Since kNow is an hour past zero, every ago
    // used here stays above it.
    return {id, std::move(places), at, ago < 0ms ? TimePoint{} : kNow - ago, answered};
}
OpeningWorker Stuck(std::uint64_t id, ClipPlace place, bool answered = false) {
    // A call under way for 1 s, well past the 200 ms the default limits count as slow.
    return Worker(id, {std::move(place)}, 1s, answered);
}
OpeningWorker Busy(std::uint64_t id, ClipPlace place) {
    // A call under way for only 10 ms, so the worker is busy but not yet slow.
    return Worker(id, {std::move(place)}, 10ms);
}

OpeningModel Idle(std::vector<OpeningWorker> workers) {
    // A model that waits for nothing and holds only the given workers.
    OpeningModel m;
    m.workers = std::move(workers);
    // nextId starts at 20, above every id the rows give their workers (1 to 9), so a started
    // worker cannot be taken for one of them.
    m.nextId = 20;
    return m;
}
// Waiting for the worker `worker` (0: for a worker to be started) on `places`, asked `ago`.
OpeningModel Waiting(std::vector<OpeningWorker> workers, std::vector<ClipPlace> places,
                     std::uint64_t worker, std::chrono::milliseconds ago = 10ms) {
    // Starts from Idle's workers and nextId, then marks an opening as wanted on these places.
    OpeningModel m = Idle(std::move(workers));
    m.wanted = true;
    m.places = std::move(places);
    // Worker 0 means no worker yet; the opening waits for room to start one.
    m.worker = worker;
    m.since = kNow - ago;
    return m;
}

OpeningEvent Want(std::vector<ClipPlace> places) {
    // A click asking for these places, at kNow and from no worker.
    return {OpeningEventKind::Want, kNow, 0, std::move(places)};
}
OpeningEvent Of(OpeningEventKind kind, std::uint64_t worker = 0) {
    // A worker's report, or a Tick when no worker is given, at kNow and carrying no places.
    return {kind, kNow, worker, {}};
}

// Which worker starts when, which answers count, when a file or a folder is given up and when
// an opening is slow: one row a case, what is started (on which places), let go and reported.
TEST(OpeningRules, EachEventInEachSituation) {
    using K = OpeningEventKind;
    using N = OpeningNews;
    // Three files in /a and two in /b; in the cases below, only places of the same folder count
    // together when deciding whether a folder is stuck.
    const ClipPlace ax = In("/a", "x"), ay = In("/a", "y"), az = In("/a", "z"), bx = In("/b", "x"),
                    by = In("/b", "y");
    // started gives the places of the new worker, abandoned the worker ids let go, news what the
    // voice is told, and wanted whether an opening is still waited for afterwards.
    const struct {
        const char* what;
        OpeningModel from;
        OpeningEvent event;
        std::vector<ClipPlace> started;  // the places of the worker started; empty: none
        std::vector<std::uint64_t> abandoned;
        OpeningNews news;
        bool wanted;  // an opening is still waited for afterwards
    } rows[] = {
        {"a click starts a worker that looks in every place in order",
         Idle({}),
         Want({ax, bx}),
         {ax, bx},
         {},
         N::None,
         true},
        {"a file a worker is stuck on is refused at once",
         Idle({Stuck(7, ax)}),
         Want({ax}),
         {},
         {},
         N::Failed,
         false},
        {"... also when it is stuck in the middle of the clip",
         Idle({Stuck(7, ax, true)}),
         Want({ax}),
         {},
         {},
         N::Failed,
         false},
        {"another file of its folder gets a worker of its own",
         Idle({Stuck(7, ax)}),
         Want({ay}),
         {ay},
         {},
         N::None,
         true},
        {"once the stuck call has returned, the file is tried again",
         Idle({Worker(7, {ax}, -1ms, true)}),
         Want({ax}),
         {ax},
         {},
         N::None,
         true},
        {"a call not yet slow makes nothing stuck",
         Idle({Worker(7, {ax}, 150ms)}),
         Want({ax}),
         {ax},
         {},
         N::None,
         true},
        {"a folder in which workers are stuck on two files is given up",
         Idle({Stuck(7, ax), Stuck(8, az)}),
         Want({ay}),
         {},
         {},
         N::Failed,
         false},
        {"one file clicked again before it counted as stuck is one file",
         Idle({Stuck(7, ax, true), Stuck(8, ax)}),
         Want({ay}),
         {ay},
         {},
         N::None,
         true},
        {"... and the look-up goes on in the next folder",
         Idle({Stuck(7, ax), Stuck(8, az)}),
         Want({ay, by}),
         {by},
         {},
         N::None,
         true},
        {"stuck workers of other folders do not count",
         Idle({Stuck(7, bx), Stuck(8, In("/c", "x"))}),
         Want({ay}),
         {ay},
         {},
         N::None,
         true},
        {"two openings under way: the next one waits",
         Idle({Busy(7, ax), Busy(8, az)}),
         Want({by}),
         {},
         {},
         N::None,
         true},
        {"as many workers as allowed: the next opening waits",
         Idle({Stuck(1, In("/c", "x")), Stuck(2, In("/d", "x")), Stuck(3, In("/e", "x")),
               Stuck(4, In("/f", "x"))}),
         Want({by}),
         {},
         {},
         N::None,
         true},
        {"a new click lets the opening under way go",
         Waiting({Busy(7, ax)}, {ax}, 7),
         Want({by}),
         {by},
         {7},
         N::None,
         true},
        {"the answer waited for",
         Waiting({Busy(7, ax), Busy(8, by)}, {by}, 8),
         Of(K::Answered, 8),
         {},
         {},
         N::Opened,
         false},
        {"no sound in any place",
         Waiting({Busy(8, by)}, {by}, 8),
         Of(K::Failed, 8),
         {},
         {},
         N::Failed,
         false},
        {"an answer of an opening let go changes nothing",
         Waiting({Busy(7, ax), Busy(8, by)}, {by}, 8),
         Of(K::Answered, 7),
         {},
         {},
         N::None,
         true},
        {"a worker that ends makes room for the opening that waits",
         Waiting({Stuck(1, In("/c", "x")), Stuck(2, In("/d", "x")), Stuck(3, In("/e", "x")),
                  Stuck(4, In("/f", "x"))},
                 {by}, 0),
         Of(K::Ended, 2),
         {by},
         {},
         N::None,
         true},
        {"an opening that waits starts once one under way is stuck",
         Waiting({Stuck(7, ax), Busy(8, az)}, {by}, 0),
         Of(K::Tick),
         {by},
         {},
         N::None,
         true},
        {"slow: what the opening replaces stops, the opening goes on",
         Waiting({Busy(8, by)}, {by}, 8, 300ms),
         Of(K::Tick),
         {},
         {},
         N::Slow,
         true},
        {"a look-up stuck in the first folder goes on in the next",
         Waiting({Worker(8, {ax, bx}, 1s)}, {ax, bx}, 8),
         Of(K::Tick),
         {bx},
         {8},
         N::None,
         true},
        {"stuck at the last place: it may yet answer",
         Waiting({Worker(8, {ax, bx}, 1s, false, 1)}, {ax, bx}, 8),
         Of(K::Tick),
         {},
         {},
         N::None,
         true},
    };
    // Default limits, taken as the comment states: slow after 200 ms, at most 4 workers, a folder
    // given up after 2 stuck files, at most 2 openings under way.
    const OpeningLimits limits;  // 200 ms, 4 workers, 2 stuck in a folder, 2 under way
    // Each row steps once from its own model, and every outcome of the step is checked against the
    // row.
    for (const auto& row : rows) {
        const OpeningStep step = StepOpening(row.from, row.event, limits);
        std::vector<ClipPlace> started;
        // The started places are found by looking up the start id among the next model's workers.
        // A row expecting a start therefore also proves that the new worker was added to the
        // model; an id that matches no worker leaves started empty.
        for (const OpeningWorker& w : step.next.workers)
            if (w.id == step.actions.start) started = w.places;
        EXPECT_EQ(started, row.started) << row.what;
        EXPECT_EQ(step.actions.abandon, row.abandoned) << row.what;
        EXPECT_EQ(step.actions.news, row.news) << row.what;
        EXPECT_EQ(step.next.wanted, row.wanted) << row.what;
        // Only an Opened outcome must name the worker whose answer is taken, the one that sent the
        // event.
        if (row.news == N::Opened) {
            EXPECT_EQ(step.actions.opened, row.event.worker) << row.what;
        }
    }
}

// The voice's thread is woken when the opening it waits for would count as slow, and not at all
// while nothing is waited for or nothing can change but by a worker's answer.
TEST(OpeningRules, WakesOnlyWhileSomethingMayBecomeSlow) {
    // Default limits again; the first row's expected wake uses their slow time, 200 ms after kNow.
    const OpeningLimits limits;
    const ClipPlace ax = In("/a", "x"), bx = In("/b", "x");
    // wakeAt gives the time the voice's thread must look again; TimePoint::max() means never,
    // since only a worker's answer can change anything.
    const struct {
        const char* what;
        OpeningModel from;
        OpeningEvent event;
        TimePoint wakeAt;
    } rows[] = {
        {"a new opening: when it would be slow", Idle({}), Want({ax}), kNow + limits.slow},
        {"nothing waited for", Idle({Stuck(7, ax)}), Of(OpeningEventKind::Ended, 9),
         TimePoint::max()},
        {"stuck at its last place, slowness told: only its answer counts",
         [&] {
             // Waiting 1 s on worker 8, stuck at bx, the only and last place. Since its slowness
             // is already told, no notice is left to send and there is no next folder to move on
             // to.
             OpeningModel m = Waiting({Stuck(8, bx)}, {bx}, 8, 1s);
             m.slowTold = true;
             return m;
         }(),
         Of(OpeningEventKind::Tick), TimePoint::max()},
    };
    // Only the wake time is checked here; the other outcomes are covered in
    // EachEventInEachSituation.
    for (const auto& row : rows)
        EXPECT_EQ(StepOpening(row.from, row.event, limits).actions.wakeAt, row.wakeAt) << row.what;
}

// A room's output that the board was asked for, as the device's thread sees it.
RoomView WantedRoom(OutputView seen) {
    // Builds a RoomView whose output part is the given view and that is marked as asked for by the
    // board.
    RoomView room;
    // Assigning through a reference to the OutputView base copies only that base's members,
    // leaving the room's own members at their defaults until wanted is set.
    static_cast<OutputView&>(room) = seen;
    room.wanted = true;
    return room;
}

// A default view with only open set, so every row starts from one known view and changes only the
// fields it tests.
DeviceView Open() {
    DeviceView v;
    v.open = true;
    return v;
}

// A closed device. active follows waiting in every closed row; failures and sinceFailure drive the
// back-off.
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
    // Taken as the comment states: close after 3 s quiet, a stall after 500 ms without a period, a
    // look every 100 ms while sound waits, and a back-off from 100 ms up to 500 ms.
    const DeviceTimings t;  // 3 s idle, 500 ms stall, 100 ms watch, 100..500 ms back-off
    // A lookAgainIn of kNever means nothing will change until a new event comes.
    constexpr auto kNever = DeviceClock::duration::max();
    // Takes the view by value and changes that copy, so a row can change fields of the temporary
    // that Open() returns.
    const auto with = [](DeviceView v, auto change) {
        change(v);
        return v;
    };
    // With the back-off doubling from 100 ms (RetryDelay below), 2 failures give 200 ms. 150 ms
    // gone leaves 50 ms; 200 ms gone opens. After a click the rows expect at most 50 ms, whatever
    // the count: with 3 failures and 20 ms gone, 30 ms is left, and 60 ms gone opens at once even
    // after 9 failures.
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
        {"open, a driver that says when it is lost: a slow server is no lost one",
         with(Open(),
              [](auto& v) {
                  // A driver that reports its own loss is not reopened for periods that stop. Even
                  // 2 s without feeding only keeps the 100 ms watch.
                  v.output.saysWhenLost = v.started = v.waiting = v.active = true;
                  v.sinceFed = 2s;
              }),
         Do::Nothing, 100ms},
        {"open, periods stopped coming while sound waits",
         with(Open(),
              [](auto& v) {
                  // Once periods have started, 600 ms without one is past the 500 ms stall, so the
                  // device is taken as lost and reopened.
                  v.started = v.waiting = v.active = true;
                  v.sinceFed = 600ms;
              }),
         Do::Reopen,
         {}},
        {"open, the first period is slow to come",
         with(Open(),
              [](auto& v) {
                  // Before the first period, 600 ms is still tolerated; the next row shows that 2
                  // s is not.
                  v.waiting = v.active = true;
                  v.sinceFed = 600ms;
              }),
         Do::Nothing, 100ms},
        {"open, the first period never came",
         with(Open(),
              [](auto& v) {
                  // Not started and 2 s without a period: the first period never came, so the
                  // device is reopened.
                  v.waiting = v.active = true;
                  v.sinceFed = 2s;
              }),
         Do::Reopen,
         {}},
        {"open, periods coming while sound waits: watched",
         with(Open(),
              [](auto& v) {
                  // Fed 10 ms ago while sound waits, so it is well inside the stall time; the
                  // device is only watched every 100 ms.
                  v.waiting = v.active = true;
                  v.sinceFed = 10ms;
              }),
         Do::Nothing, 100ms},
        {"open and quiet, no period asked for: a quiet device, not a lost one",
         with(Open(),
              [](auto& v) {
                  // Nothing is active, so a long time without feeding is quiet rather than lost.
                  // With 1 s since sound, it looks again in 2 s, when the 3 s idle time is
                  // reached.
                  v.sinceFed = 10s;
                  v.sinceSound = 1s;
              }),
         Do::Nothing, 2s},
        {"open, quiet long enough: closes", with(Open(), [](auto& v) { v.sinceSound = 3s; }),
         Do::Close, kNever},
        {"open, about to sound: stays",
         with(Open(),
              [](auto& v) {
                  // active keeps the device open even after 5 s of quiet, and it is watched every
                  // 100 ms as sound is expected.
                  v.active = true;
                  v.sinceSound = 5s;
              }),
         Do::Nothing, 100ms},
        {"open, the room's output gone: it alone is opened again",
         with(Open(),
              [](auto& v) {
                  v.waiting = v.active = true;
                  // Only the room's output is gone, so only it is reopened and the default output
                  // keeps sounding.
                  v.room = WantedRoom({.open = true, .gone = true});
              }),
         Do::ReopenRoom,
         {}},
        {"open, the default output gone with the room's: both are opened again",
         with(Open(),
              [](auto& v) {
                  // When the default output is gone, a full Reopen is expected, even though the
                  // room's is gone too, so both come back in one step.
                  v.gone = true;
                  v.room = WantedRoom({.open = true, .gone = true});
              }),
         Do::Reopen,
         {}},
        {"open, the room's output could not be opened: a click tries it again",
         with(Open(),
              [](auto& v) {
                  // Four failures would normally mean the 500 ms back-off; at 60 ms, a click
                  // (asked) tries the room's output again at once.
                  v.asked = v.active = true;
                  v.room = WantedRoom({.sinceFailure = 60ms, .failures = 4});
              }),
         Do::OpenRoom,
         {}},
        {"open, the room's output failed a moment ago: sound goes on to the default",
         with(Open(),
              [](auto& v) {
                  // Two failures mean a 200 ms back-off; 150 ms have gone, so nothing is done yet
                  // and the 100 ms watch goes on.
                  v.waiting = v.active = true;
                  v.room = WantedRoom({.sinceFailure = 150ms, .failures = 2});
              }),
         Do::Nothing, 100ms},
        {"open, the room's output failed, back-off over while sound waits",
         with(Open(),
              [](auto& v) {
                  // 200 ms have gone, so the back-off for two failures is over and the room's
                  // output is tried while sound waits.
                  v.waiting = v.active = true;
                  v.room = WantedRoom({.sinceFailure = 200ms, .failures = 2});
              }),
         Do::OpenRoom,
         {}},
        {"open and quiet, the room's output missing: nothing tried until a sound",
         with(Open(),
              [](auto& v) {
                  // Nothing is active, so the missing room's output is not retried. The next look
                  // is at the idle close, 2 s after the 1 s already quiet.
                  v.sinceSound = 1s;
                  v.room = WantedRoom({.sinceFailure = 10s, .failures = 7});
              }),
         Do::Nothing, 2s},
        {"a recording is never closed as idle",
         with(Open(),
              [](auto& v) {
                  // A recording keeps the device open even after an hour of quiet, and no later
                  // look is planned.
                  v.output.recording = true;
                  v.sinceSound = 1h;
              }),
         Do::Nothing, kNever},
    };
    // Each view is judged on its own with the same timings; both the action and the time to look
    // again must match.
    for (const auto& row : rows) {
        const DeviceStep step = NextDeviceStep(row.view, t);
        EXPECT_EQ(step.what, row.does) << row.what;
        EXPECT_EQ(step.lookAgainIn, row.lookAgainIn) << row.what;
    }
    // RetryDelay doubles from 100 ms per failure: 1 gives 100 ms, 2 gives 200 ms, 3 gives 400 ms.
    // It is capped at 500 ms, so 1000 failures give 500 ms instead of overflowing.
    EXPECT_EQ(RetryDelay(1, t), 100ms);
    EXPECT_EQ(RetryDelay(3, t), 400ms);
    EXPECT_EQ(RetryDelay(1000, t), 500ms);
}

// The room's output found among the outputs listed, as SDL numbers outputs of the same name.
TEST(DeviceRules, TheRoomsOutputByItsListedName) {
    // listed holds the output names as SDL gives them, wanted the name asked for, and opened the
    // name expected to be opened.
    const struct {
        const char* what;
        std::vector<std::string> listed;
        const char* wanted;
        const char* opened;
    } rows[] = {
        {"listed as it is", {"Speakers", "Cable"}, "Cable", "Cable"},
        {"gone and back: numbered", {"Speakers (2)", "Cable (2)"}, "Cable", "Cable (2)"},
        {"two of the name: the one named exactly", {"Cable", "Cable (2)"}, "Cable", "Cable"},
        {"back twice: the newest", {"Cable (3)", "Cable (12)", "Cable (4)"}, "Cable", "Cable (12)"},
        {"a longer name is another output", {"Cable Input", "Cable (x)"}, "Cable", "Cable"},
        {"not listed: opened by its own name, and refused", {"Speakers"}, "Nowhere", "Nowhere"},
        {"a name that holds a number itself", {"Line (2) (2)"}, "Line (2)", "Line (2) (2)"},
    };
    // Per the rows, only a listed name of the form "wanted (N)" with a number N matches besides
    // the exact name. The exact name wins, otherwise the highest N does (12 above 4 and 3, so the
    // number is not compared as text), and the wanted name is returned unchanged when nothing
    // matches.
    for (const auto& row : rows)
        EXPECT_EQ(ListedOutputName(row.listed, row.wanted), row.opened) << row.what;
}

// What the board's microphone loads, and which loaded modules are whose.
TEST(RoomMicRules, LoadsItsSetAndKnowsItsOwn) {
    // A default RoomSet names its set without a suffix, while set 2 adds "_2" to its names. The
    // non-ASCII description is expected exactly as written.
    const RoomSet first, second{2};
    EXPECT_EQ(first.MicName(), "quellon_mic");
    EXPECT_EQ(first.SinkDescription(), "Quellon Room");
    EXPECT_EQ(second.MicName(), "quellon_mic_2");
    EXPECT_EQ(second.MicDescription(), "Quellon 麦克风 2");

    // The default source as the server names it, and the loopback made of it.
    const struct {
        const char* what;
        std::string source;
        const char* loopback;  // nullptr: none, the room hears the board alone
    } sources[] = {
        {"a headset", "alsa_input.usb-headset.mono-fallback",
         "source=\"alsa_input.usb-headset.mono-fallback\" sink=quellon_room latency_msec=20"},
        {"PipeWire's Bluetooth names hold colons", "bluez_input.28:52:E0:11:22:33.0",
         "source=\"bluez_input.28:52:E0:11:22:33.0\" sink=quellon_room latency_msec=20"},
        {"a space is kept inside the quotes", "my mic",
         "source=\"my mic\" sink=quellon_room latency_msec=20"},
        {"an argument smuggled in", "mic sink=speakers",
         "source=\"mic sink=speakers\" "
         "sink=quellon_room latency_msec=20"},
        // Looped in, the room would hear all the host hears, the board twice.
        {"an output's monitor", "alsa_output.pci.analog-stereo.monitor", nullptr},
        {"no default source", "", nullptr},
        {"its own microphone made the default: no loop", "quellon_mic", nullptr},
        {"another board's", "quellon_mic_2", nullptr},
        {"a double quote", "mic\"x", nullptr},
        {"a single quote", "mic'x", nullptr},
        {"a backslash", "mic\\", nullptr},
        {"a line break", "mic\nload-module", nullptr},
    };
    // For each source, a loopback must exist exactly when one is expected. It is always
    // module-loopback, with the source in double quotes so that spaces or a "sink=" inside the
    // name stay part of the name. Sources that contain quotes, backslashes or line breaks,
    // monitors, an empty name and the board's own microphones give none.
    for (const auto& row : sources) {
        const auto loopback = RoomLoopback(first, row.source);
        ASSERT_EQ(loopback.has_value(), row.loopback != nullptr) << row.what;
        if (!loopback) continue;
        EXPECT_EQ(loopback->module, "module-loopback") << row.what;
        EXPECT_EQ(loopback->arguments, row.loopback) << row.what;
    }

    // Each row gives a listed module and its arguments, the set it is expected to belong to (none
    // when it is not the board's), and the owner expected from its quellon.owner mark, 0 when
    // unmarked.
    const struct {
        const char* module;
        const char* arguments;
        std::optional<int> set;
        long owner;
    } rows[] = {
        {"module-null-sink", "sink_name=quellon_room sink_properties=\"x quellon.owner=42\"", 1,
         42},
        {"module-null-sink", "sink_name=quellon_room sink_properties=\"x\"", 1, 0},  // unmarked
        {"module-loopback", "source=\"mic\" sink=quellon_room latency_msec=20", 1, 0},
        {"module-loopback", "source=mic sink=quellon_room_3", 3, 0},
        {"module-loopback", "source=\"m sink=speakers\" sink=quellon_room", 1, 0},
        {"module-loopback", "source=\"m sink=quellon_room\" sink=speakers", std::nullopt, 0},
        {"module-remap-source",
         "master=quellon_room_2.monitor source_name=quellon_mic_2 "
         "source_properties=\"device.description='Q 2' quellon.owner=7\"",
         2, 7},
        {"module-null-sink", "sink_name=speakers", std::nullopt, 0},
        {"module-null-sink", "sink_name=quellon_room2", std::nullopt, 0},
        {"module-null-sink", "sink_name=quellon_room_x", std::nullopt, 0},
        {"module-null-sink", "sink_name=quellon_room_1", std::nullopt, 0},
        {"module-null-sink", "xsink_name=quellon_room", std::nullopt, 0},
        {"module-loopback", "source=quellon_room.monitor sink=speakers", std::nullopt, 0},
        {"module-remap-source", "master=quellon_room.monitor source_name=other", std::nullopt, 0},
        {"module-remap-sink", "sink_name=quellon_room", std::nullopt, 0},
    };
    // The set and owner are compared only when the module is both recognized and expected, so a
    // wrong recognition fails once on has_value and is not checked further.
    for (const auto& row : rows) {
        const auto ours = RoomMicModuleOf(row.module, row.arguments);
        EXPECT_EQ(ours.has_value(), row.set.has_value()) << row.module << " " << row.arguments;
        if (!ours || !row.set) continue;
        EXPECT_EQ(ours->set, *row.set) << row.arguments;
        EXPECT_EQ(ours->owner, row.owner) << row.arguments;
    }
    // What it loads, it knows as its own, marked with its owner.
    std::vector<ModuleLoad> loads = RoomMicModules(second, 1234);
    // The loopback is added to the loaded modules so that every kind of module the board makes is
    // checked to be recognized as set 2.
    loads.push_back(*RoomLoopback(second, "mic"));
    for (const ModuleLoad& load : loads) {
        const auto ours = RoomMicModuleOf(load.module, load.arguments);
        ASSERT_TRUE(ours) << load.arguments;
        EXPECT_EQ(ours->set, 2) << load.arguments;
    }
    // Only the first loaded module is checked for the owner mark, 1234 as passed to
    // RoomMicModules.
    EXPECT_EQ(RoomMicModuleOf(loads[0].module, loads[0].arguments)->owner, 1234);
}

// Two boards side by side: the leftovers of a killed one go, a running one's set stays, and a
// new board makes the lowest set that is free.
TEST(RoomMicRules, ClearsOnlyTheSetsOfBoardsThatAreGone) {
    // Lists a set as the server would, with consecutive indices from first and the loopback last.
    // The expected leftovers show three modules a set, such as 10, 11 and 12 for a set starting at
    // 10.
    const auto set = [](int number, long owner, std::uint32_t first) {
        std::vector<ListedModule> listed;
        for (const ModuleLoad& load : RoomMicModules(RoomSet{number}, owner))
            listed.push_back({first++, load.module, load.arguments});
        const ModuleLoad loop = *RoomLoopback(RoomSet{number}, "mic");
        listed.push_back({first, loop.module, loop.arguments});
        return listed;
    };
    // Concatenates the given module lists in order, so the indices keep their listed order.
    const auto join = [](std::initializer_list<std::vector<ListedModule>> parts) {
        std::vector<ListedModule> all;
        for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    // Modules that are not the board's, which must never be counted as leftovers.
    const std::vector<ListedModule> others = {{1, "module-null-sink", "sink_name=speakers"},
                                              {2, "module-loopback", "source=a sink=speakers"}};
    // A set-3 sink without an owner mark, as made before the marks; the rows expect it to go, even
    // next to a running board.
    const std::vector<ListedModule> unmarked = {
        {30, "module-null-sink", "sink_name=quellon_room_3 sink_properties=\"x\""}};
    // Only the process with id 100 counts as running, so owner 200 stands for a killed board.
    const auto running = [](long pid) { return pid == 100; };

    // leftovers are expected last-loaded first, for example 12, 11, 10, and free gives the set a
    // new board would take once they are gone.
    const struct {
        const char* what;
        std::vector<ListedModule> loaded;
        std::vector<std::uint32_t> leftovers;  // last loaded first
        int free;  // the set a new board makes once the leftovers are gone
    } rows[] = {
        {"nothing of the board's", others, {}, 1},
        {"a running board's set stays", join({others, set(1, 100, 10)}), {}, 2},
        {"a killed board's set goes", join({others, set(1, 200, 10)}), {12, 11, 10}, 1},
        {"both at once", join({set(1, 100, 10), set(2, 200, 20)}), {22, 21, 20}, 2},
        {"a set from before the marks goes", join({set(1, 100, 10), unmarked}), {30}, 2},
        {"a loopback whose sink went goes",
         {{40, "module-loopback", "source=a sink=quellon_room"}},
         {40},
         1},
    };
    // Each row checks the leftovers first, then which set is free among what remains once they are
    // removed.
    for (const auto& row : rows) {
        const auto leftovers = LeftoverRoomMicModules(row.loaded, running);
        EXPECT_EQ(leftovers, row.leftovers) << row.what;
        std::vector<ListedModule> kept;
        // kept is the loaded list without the leftovers, as the server would list it after they
        // are unloaded.
        for (const ListedModule& m : row.loaded)
            if (std::find(leftovers.begin(), leftovers.end(), m.index) == leftovers.end())
                kept.push_back(m);
        // The lowest number not taken by a kept set: 1 once a killed set 1 is gone, 2 while a
        // running set 1 stays.
        EXPECT_EQ(FreeRoomSet(kept).number, row.free) << row.what;
    }
    // A board takes out its own set, a module the server loaded after the board stopped
    // waiting included, and nobody else's.
    EXPECT_EQ(RoomMicModulesOf(join({others, set(1, 100, 10), set(2, 200, 20)}), 200),
              (std::vector<std::uint32_t>{22, 21, 20}));
    // With no module of the board's listed, nothing belongs to owner 200.
    EXPECT_TRUE(RoomMicModulesOf(others, 200).empty());
}

}  // namespace
}  // namespace quellon::audio
