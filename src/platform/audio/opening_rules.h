// How a voice schedules the openings of its clips, apart from its threads: which worker starts
// when, which answers are stale, when a file or a whole folder counts as not answering, and
// when an opening is slow. No thread, no clock and no file here: the voice's thread copies
// what its workers are doing into the model, feeds the events in with the time it read, and
// carries the actions out.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quellon::audio {

using TimePoint = std::chrono::steady_clock::time_point;

// One place a clip may be found: the file, and the folder it is in.
struct ClipPlace {
    std::string folder;
    std::string path;
    bool operator==(const ClipPlace&) const = default;
};

struct OpeningLimits {
    // A file call (a look-up, an opening, a read) that takes longer than this has stopped
    // answering: the opening waited for goes on without it.
    std::chrono::milliseconds slow{200};
    // Workers alive at most, stuck ones included: a burst of clicks on a share that stopped
    // answering makes no burst of threads; the next opening then waits for a worker to end.
    int maxWorkers = 4;
    // Files of one folder on which workers are stuck that make the whole folder count as not
    // answering: one file that hangs (a cloud file fetched at its first read) leaves its
    // neighbours playing, and a burst of clicks on a dead share ties up this many workers, and
    // the openings under way when it was found out, before the share's files are refused at once.
    int deadFolder = 2;
    // Openings under way at once that have neither answered nor been slow.
    int atOnce = 2;
};

// A worker as the voice last saw it.
struct OpeningWorker {
    std::uint64_t id = 0;
    std::vector<ClipPlace> places;  // where it looks for its clip, in order
    std::size_t at = 0;             // the place it works on now
    TimePoint inCallSince{};        // when the file call it is in began; {} while in none
    bool answered = false;          // its opening has answered: it only decodes now
};

struct OpeningModel {
    std::vector<OpeningWorker> workers;  // started and not yet ended
    // The opening the voice waits for, if any.
    bool wanted = false;
    std::vector<ClipPlace> places;  // where its clip is looked for, in order
    std::size_t from = 0;           // the first place not given up yet
    std::uint64_t worker = 0;       // its worker; 0 while it waits to be started
    TimePoint since{};              // when it was asked for
    bool slowTold = false;          // the voice has heard that it is slow
    std::uint64_t nextId = 1;
};

enum class OpeningEventKind {
    Want,      // a clip is to be opened from `places`, in place of any opening before
    Answered,  // `worker`'s first block is decoded
    Failed,    // `worker` found no sound (no such file in any place, not a clip)
    Ended,     // `worker`'s thread is about to end
    Tick,      // the time asked for by `wakeAt` has come
};

struct OpeningEvent {
    OpeningEventKind kind = OpeningEventKind::Tick;
    TimePoint now{};
    std::uint64_t worker = 0;
    std::vector<ClipPlace> places;
};

// What the voice's opening has come to, for the playing state's rules.
enum class OpeningNews { None, Opened, Failed, Slow };

struct OpeningActions {
    std::vector<std::uint64_t> abandon;  // workers whose sound is no longer wanted
    std::uint64_t start = 0;             // a worker to start, on the places of its row; 0: none
    OpeningNews news = OpeningNews::None;
    std::uint64_t opened = 0;  // with Opened: the worker whose clip it is
    // When to send a Tick at the latest; max(): only events change anything.
    TimePoint wakeAt = TimePoint::max();
};

struct OpeningStep {
    OpeningModel next;
    OpeningActions actions;
};

OpeningStep StepOpening(const OpeningModel& now, const OpeningEvent& event,
                        const OpeningLimits& limits);

}  // namespace quellon::audio
