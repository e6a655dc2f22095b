/*
 * Runs the voice: the window's Open, Play and Pause calls and the track workers' reports meet in a
 * shared Inbox, and the voice's own thread takes them one at a time and feeds them to two rule
 * steppers. Step decides what the voice sounds, and StepOpening decides which Track workers are
 * started, waited for or let go. The thread carries out their actions and keeps the held track in
 * current_, which the audio thread reads without a lock. It does so under the hazard pointers
 * mixing_ and inspecting_, and a track let go is freed only once neither names it. state() waits
 * for the thread to settle before reporting.
 */
#include "platform/audio/voice.h"

#include <algorithm>
#include <utility>

#include "platform/os/log.h"
#include "platform/os/os.h"

namespace quellon::audio {
namespace {

using Clock = std::chrono::steady_clock;
// state() waits at most this long for the thread to settle; after that it reports what was last
// published.
constexpr auto kStateWait = std::chrono::seconds(10);

// Only kind and worker are set; every other field keeps its default.
OpeningEvent EventOf(OpeningEventKind kind, std::uint64_t worker = 0) {
    OpeningEvent event;
    event.kind = kind;
    event.worker = worker;
    return event;
}

// Without a lookup of its own, the voice asks the system's file system, and the lambda shares
// ownership of it so that it lives as long as any copy of the lookup.
VoiceSettings WithLookup(VoiceSettings settings) {
    if (!settings.lookup) {
        std::shared_ptr<const FileSystem> files = os::MakeFileSystem();
        settings.lookup = [files](const std::string& path) { return files->Exists(path); };
    }
    return settings;
}

}  // namespace

// A worker's news names its track by id only, so it is matched against held_ or tracks_ and holds
// no track.
struct Report {
    enum class Kind { Opened, Failed, Refilled, HeardToTheEnd, Ended } kind;
    std::uint64_t track;
};

// Shared by the window's callers, the voice's thread and the workers (through a weak pointer);
// every field is guarded by mutex.
struct Voice::Inbox {
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable settled;
    std::deque<Call> calls;
    std::deque<Report> reports;
    bool stop = false;
    // What state() reports, set by the voice's thread whenever it has nothing left to do.
    bool idle = false;
    State state = State::Empty;
    std::shared_ptr<Track> playing;  // the track held, while the state is Playing

    // The notify comes after the lock is released, so the woken thread does not block on it at
    // once.
    void Post(Report report) {
        {
            std::lock_guard lock(mutex);
            reports.push_back(report);
        }
        wake.notify_one();
    }
};

Voice::Voice(VoiceSettings settings, Output& output)
    : settings_(WithLookup(std::move(settings))),
      output_(output),
      inbox_(std::make_shared<Inbox>()) {
    // Reports from the workers: they hold the inbox, never the voice, and find nobody once the
    // voice is gone.
    auto reports = std::make_shared<TrackReports>();
    // A worker whose voice is gone finds lock() empty and posts nothing.
    const std::weak_ptr<Inbox> weak = inbox_;
    const auto post = [weak](Report::Kind kind, const Track& track) {
        if (const auto inbox = weak.lock()) inbox->Post({kind, track.id()});
    };
    reports->opened = [post](Track& track, bool sounds) {
        post(sounds ? Report::Kind::Opened : Report::Kind::Failed, track);
    };
    reports->refilled = [post](Track& track) { post(Report::Kind::Refilled, track); };
    reports->heardToTheEnd = [post](Track& track) { post(Report::Kind::HeardToTheEnd, track); };
    reports->ended = [post](Track& track) { post(Report::Kind::Ended, track); };
    reports_ = std::move(reports);
    // Started last: Run and StartWorker use reports_ and the inbox.
    thread_ = std::thread(&Voice::Run, this);
}

Voice::~Voice() { Stop(); }

// Both conditions are woken so that Run breaks and any caller waiting in state() returns; the
// joinable check makes a second Stop, such as the destructor's after an explicit one, do nothing
// more.
void Voice::Stop() {
    {
        std::lock_guard lock(inbox_->mutex);
        inbox_->stop = true;
    }
    inbox_->wake.notify_all();
    inbox_->settled.notify_all();
    if (!thread_.joinable()) return;
    thread_.join();
    // The voice's thread is gone: its workers end, whatever they were doing, and are not
    // waited for.
    for (const auto& track : tracks_) track->Abandon();
}

// An Open drops the calls not yet carried out, so a queued Play or Pause never applies to the new
// clip; Play and Pause are appended in order. Clearing idle makes state() wait for them.
void Voice::Open(std::vector<ClipPlace> places) {
    {
        std::lock_guard lock(inbox_->mutex);
        inbox_->calls.clear();
        inbox_->calls.push_back({Call::Kind::Open, std::move(places)});
        inbox_->idle = false;
    }
    inbox_->wake.notify_one();
}

void Voice::Play() {
    {
        std::lock_guard lock(inbox_->mutex);
        inbox_->calls.push_back({Call::Kind::Play, {}});
        inbox_->idle = false;
    }
    inbox_->wake.notify_one();
}

void Voice::Pause() {
    {
        std::lock_guard lock(inbox_->mutex);
        inbox_->calls.push_back({Call::Kind::Pause, {}});
        inbox_->idle = false;
    }
    inbox_->wake.notify_one();
}

// The playing track is copied under the lock and asked outside it whether it finished, since its
// end may come after the thread last published its state.
State Voice::state() {
    std::shared_ptr<Track> playing;
    State state = State::Empty;
    {
        std::unique_lock lock(inbox_->mutex);
        inbox_->settled.wait_for(lock, kStateWait, [this] { return inbox_->stop || inbox_->idle; });
        playing = inbox_->playing;
        state = inbox_->state;
    }
    return StateHeard(state, playing && playing->Finished());
}

int Voice::Workers() const { return workerCount_.load(); }

void Voice::Run() {
    Inbox& inbox = *inbox_;
    std::unique_lock lock(inbox.mutex);
    for (;;) {
        const auto ready = [&] {
            return inbox.stop || !inbox.calls.empty() || !inbox.reports.empty();
        };
        // Before sleeping, the thread publishes its state; it counts as idle only while no opening
        // is under way.
        if (!ready()) {
            inbox.idle = !model_.opening;
            inbox.state = model_.state;
            // A track let go is freed after the lock: the window's calls never wait for a free().
            if (auto next = model_.state == State::Playing ? held_ : nullptr;
                inbox.playing != next) {
                // The track let go is released with the lock open, and the loop starts over
                // because calls or reports may have arrived meanwhile.
                std::shared_ptr<Track> before = std::exchange(inbox.playing, std::move(next));
                if (before) {
                    lock.unlock();
                    before.reset();
                    lock.lock();
                    continue;
                }
            }
            if (inbox.idle) inbox.settled.notify_all();
            // wakeAt_ at its maximum means the scheduler has no timer pending.
            if (wakeAt_ == TimePoint::max())
                inbox.wake.wait(lock, ready);
            else
                inbox.wake.wait_until(lock, wakeAt_, ready);
        }
        if (inbox.stop) break;
        // Reports come before calls, so a call is decided on the workers' latest news.
        if (!inbox.reports.empty()) {
            const Report report = inbox.reports.front();
            inbox.reports.pop_front();
            lock.unlock();
            OnReport(report);
        } else if (!inbox.calls.empty()) {
            Call call = std::move(inbox.calls.front());
            inbox.calls.pop_front();
            lock.unlock();
            // The report that the clip was heard to its end may still be queued behind this
            // call, which must find the clip finished (a Play starts it over): the rules hear
            // of it first.
            if (held_ && held_->Finished()) Apply(VoiceEvent::Ended);
            switch (call.kind) {
                case Call::Kind::Open:
                    places_ = std::move(call.places);
                    Apply(VoiceEvent::Open);
                    break;
                case Call::Kind::Play:
                    Apply(VoiceEvent::Play);
                    break;
                case Call::Kind::Pause:
                    Apply(VoiceEvent::Pause);
                    break;
            }
        } else {
            lock.unlock();
        }
        // A due timer is handed to the scheduler as a Tick, from which it decides on hanging or
        // slow workers.
        if (Clock::now() >= wakeAt_) Schedule(EventOf(OpeningEventKind::Tick));
        // Each turn frees the retired tracks the audio thread no longer names.
        Reclaim();
        lock.lock();
    }
}

void Voice::OnReport(const Report& report) {
    switch (report.kind) {
        case Report::Kind::Refilled:
            // Refilled and HeardToTheEnd count only for the held track; news from a track already
            // let go is dropped.
            if (held_ && held_->id() == report.track) Apply(VoiceEvent::Refilled);
            break;
        case Report::Kind::HeardToTheEnd:
            if (held_ && held_->id() == report.track) Apply(VoiceEvent::Ended);
            break;
        case Report::Kind::Opened:
            Schedule(EventOf(OpeningEventKind::Answered, report.track));
            break;
        case Report::Kind::Failed:
            Schedule(EventOf(OpeningEventKind::Failed, report.track));
            break;
        case Report::Kind::Ended:
            // The worker's thread is ending: its track leaves tracks_, so TrackOf no longer finds
            // it.
            std::erase_if(tracks_, [&](const auto& track) { return track->id() == report.track; });
            workerCount_ = static_cast<int>(tracks_.size());
            Schedule(EventOf(OpeningEventKind::Ended, report.track));
            break;
    }
}

void Voice::Apply(VoiceEvent event) {
    const VoiceStep step = Step(model_, event);
    model_ = step.next;
    CarryOut(step.actions);
    // playOpening_ is derived anew after every event, from the rules' state alone.
    playOpening_ = model_.opening && model_.onOpened == State::Playing;
}

// Order matters: silencing and dropping come before the opened track is taken, sounding after, and
// the result is published once.
void Voice::CarryOut(std::uint32_t actions) {
    if (actions & kSilence) sounding_ = false;
    if (actions & kDropCurrent) {
        sounding_ = false;
        HoldTrack(nullptr);
    }
    if (actions & kTakeOpened) HoldTrack(std::move(opened_));
    if (actions & kSound) sounding_ = true;
    PublishHeld();
    if (actions & kWantOutput) output_.Want();
    // Last: the scheduler may answer at once (every place refused), with an event of its own.
    if (actions & kStartOpen) {
        OpeningEvent want = EventOf(OpeningEventKind::Want);
        want.places = places_;
        Schedule(std::move(want));
    }
}

// Each worker's row is refreshed with its live path index and call start before the rules step.
void Voice::Schedule(OpeningEvent event) {
    event.now = Clock::now();
    // What each worker is doing now: the facts the rules decide by.
    for (OpeningWorker& row : opening_.workers) {
        if (const auto track = TrackOf(row.id)) {
            row.at = track->At();
            row.inCallSince = track->InCallSince();
        }
    }
    OpeningStep step = StepOpening(opening_, event, settings_.limits);
    opening_ = std::move(step.next);
    const OpeningActions& actions = step.actions;
    // Every step replaces the timer; the rules give the time they next need a Tick.
    wakeAt_ = actions.wakeAt;
    for (const std::uint64_t id : actions.abandon)
        if (const auto track = TrackOf(id)) track->Abandon();
    if (actions.start != 0) StartWorker(actions.start);
    switch (actions.news) {
        case OpeningNews::None:
            break;
        case OpeningNews::Opened:
            // Apply moves opened_ into held_ when the rules take it, leaving it empty; if it is
            // still set afterwards, the answer was not wanted.
            opened_ = TrackOf(actions.opened);
            Apply(VoiceEvent::Opened);
            // An answer the playing state no longer waits for is let go with its worker.
            if (opened_) opened_->Abandon();
            opened_.reset();
            break;
        case OpeningNews::Failed:
            QUELLON_LOG(Audio, "no sound, or not answering: "
                                   << (places_.empty() ? std::string() : places_.front().path));
            Apply(VoiceEvent::OpenFailed);
            break;
        case OpeningNews::Slow:
            QUELLON_LOG(Audio, "slow to open, what it replaces stops now");
            Apply(VoiceEvent::OpenSlow);
            break;
    }
}

void Voice::StartWorker(std::uint64_t id) {
    const auto row = std::find_if(opening_.workers.begin(), opening_.workers.end(),
                                  [id](const OpeningWorker& w) { return w.id == id; });
    std::vector<std::string> paths;
    for (const ClipPlace& place : row->places) paths.push_back(place.path);
    // The ring holds the default one second at the device rate.
    auto track = std::make_shared<Track>(id, settings_.rate);
    if (const std::shared_ptr<Leveller>& leveller = settings_.leveller)
        track->LevelBy([leveller](const std::string& path) { return leveller->FactorFor(path); });
    // Without a thread, the scheduler is told Failed then Ended, as if a worker had found nothing
    // and ended, so its row is cleared.
    if (!Track::StartWorker(track, std::move(paths), settings_.open, settings_.lookup, reports_)) {
        QUELLON_LOG(Audio, "no thread to open a clip with");
        Schedule(EventOf(OpeningEventKind::Failed, id));
        Schedule(EventOf(OpeningEventKind::Ended, id));
        return;
    }
    tracks_.push_back(std::move(track));
    workerCount_ = static_cast<int>(tracks_.size());
}

std::shared_ptr<Track> Voice::TrackOf(std::uint64_t id) const {
    for (const auto& track : tracks_)
        if (track->id() == id) return track;
    return nullptr;
}

// The track replaced is abandoned and retired, not freed, since the audio thread may still be
// reading it.
void Voice::HoldTrack(std::shared_ptr<Track> track) {
    if (held_) {
        held_->Abandon();
        retired_.push_back(std::move(held_));
    }
    held_ = std::move(track);
}

void Voice::PublishHeld() {
    // Track objects are aligned, so the pointer's low bit is free for the sounding flag: a track
    // at 0x1000 that sounds is stored as 0x1001, a held silent one as 0x1000, and no track as 0 or
    // 1 never.
    current_.store(reinterpret_cast<std::uintptr_t>(held_.get()) | (sounding_ && held_ ? 1 : 0));
    Reclaim();
}

void Voice::Reclaim() {
    // A track let go may still be read by a thread that took it just before: it is freed once
    // neither names it.
    std::erase_if(retired_, [this](const std::shared_ptr<Track>& track) {
        // Freed only when neither hazard pointer names the track.
        return track.get() != mixing_.load() && track.get() != inspecting_.load();
    });
}

// The hazard is published, then current_ is read again: if unchanged, the voice's thread, which
// retires a track before reclaiming, will see the hazard and keep the track alive; otherwise the
// loop tries again.
std::pair<Track*, bool> Voice::Acquire(std::atomic<Track*>& hazard) const {
    for (;;) {
        const std::uintptr_t seen = current_.load();
        auto* track = reinterpret_cast<Track*>(seen & ~std::uintptr_t{1});
        hazard.store(track);
        if (current_.load() == seen) return {track, (seen & 1) != 0};
    }
}

bool Voice::Waiting() {
    const auto [track, sounding] = Acquire(inspecting_);
    // Waiting means sounding with decoded samples not yet heard.
    const bool waiting = sounding && track != nullptr && track->Pending() > 0;
    inspecting_.store(nullptr);
    return waiting;
}

bool Voice::MixInto(std::span<std::int32_t> mix) {
    const auto [track, sounding] = Acquire(mixing_);
    const int gain = gain_.load(std::memory_order_relaxed);
    // The leveller is asked every period, so turning it on or off takes effect at the next mix.
    const bool levelled = settings_.leveller && settings_.leveller->On();
    const bool any = sounding && track != nullptr &&
                     (levelled ? track->MixLevelledInto(mix, gain) : track->MixInto(mix, gain));
    mixing_.store(nullptr);
    // heard_ records whether this period had any sound from the voice.
    heard_.store(any, std::memory_order_relaxed);
    return any;
}

}  // namespace quellon::audio
