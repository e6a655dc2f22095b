#include "platform/audio/voice.h"

#include <algorithm>
#include <utility>

#include "core/app/paths.h"
#include "platform/os/log.h"

namespace quellon::audio {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStateWait = std::chrono::seconds(10);

// The folder part of a path, as this system writes paths.
std::string_view FolderOf(std::string_view path) {
#ifdef _WIN32
    return SplitPath(path, kWindowsPaths).folder;
#else
    return SplitPath(path, kPosixPaths).folder;
#endif
}

}  // namespace

struct Report {
    enum class Kind { Opened, Failed, Refilled, Ended } kind;
    std::uint64_t track;
};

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

    void Post(Report report) {
        {
            std::lock_guard lock(mutex);
            reports.push_back(report);
        }
        wake.notify_one();
    }
};

Voice::Voice(VoiceSettings settings, Output& output)
    : settings_(std::move(settings)), output_(output), inbox_(std::make_shared<Inbox>()) {
    // Reports from the workers: they hold the inbox, never the voice, and find nobody once the
    // voice is gone.
    auto reports = std::make_shared<TrackReports>();
    const std::weak_ptr<Inbox> weak = inbox_;
    const auto post = [weak](Report::Kind kind, const Track& track) {
        if (const auto inbox = weak.lock()) inbox->Post({kind, track.id()});
    };
    reports->opened = [post](Track& track, bool sounds) {
        post(sounds ? Report::Kind::Opened : Report::Kind::Failed, track);
    };
    reports->refilled = [post](Track& track) { post(Report::Kind::Refilled, track); };
    reports->ended = [post](Track& track) { post(Report::Kind::Ended, track); };
    reports_ = std::move(reports);
    thread_ = std::thread(&Voice::Run, this);
}

Voice::~Voice() { Stop(); }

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
    for (const Worker& worker : workers_) worker.track->Abandon();
}

void Voice::Open(std::string_view path) {
    {
        std::lock_guard lock(inbox_->mutex);
        inbox_->calls.clear();
        inbox_->calls.push_back({Call::Kind::Open, std::string(path)});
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

State Voice::state() {
    std::shared_ptr<Track> playing;
    State state = State::Empty;
    {
        std::unique_lock lock(inbox_->mutex);
        inbox_->settled.wait_for(lock, kStateWait, [this] { return inbox_->stop || inbox_->idle; });
        playing = inbox_->playing;
        state = inbox_->state;
    }
    return state == State::Playing && playing && playing->Finished() ? State::Finished : state;
}

int Voice::Workers() const { return workerCount_.load(); }

Clock::time_point Voice::NextTimer() const {
    auto next = Clock::time_point::max();
    if (!slowSeen_) next = slowAt_;
    if (openWaiting_) {
        // An opening that waits goes ahead once one under way has been slow.
        for (const Worker& worker : workers_)
            if (!worker.answered) next = std::min(next, worker.slowAt);
    }
    return next;
}

void Voice::Run() {
    Inbox& inbox = *inbox_;
    std::unique_lock lock(inbox.mutex);
    for (;;) {
        const auto ready = [&] {
            return inbox.stop || !inbox.calls.empty() || !inbox.reports.empty();
        };
        if (!ready()) {
            inbox.idle = !model_.opening;
            inbox.state = model_.state;
            // A track let go is freed after the lock: the window's calls never wait for a free().
            if (auto next = model_.state == State::Playing ? held_ : nullptr;
                inbox.playing != next) {
                std::shared_ptr<Track> before = std::exchange(inbox.playing, std::move(next));
                if (before) {
                    lock.unlock();
                    before.reset();
                    lock.lock();
                    continue;
                }
            }
            if (inbox.idle) inbox.settled.notify_all();
            const auto timer = NextTimer();
            if (timer == Clock::time_point::max())
                inbox.wake.wait(lock, ready);
            else
                inbox.wake.wait_until(lock, timer, ready);
        }
        if (inbox.stop) break;
        if (!inbox.reports.empty()) {
            const Report report = inbox.reports.front();
            inbox.reports.pop_front();
            lock.unlock();
            Take(report);
        } else if (!inbox.calls.empty()) {
            Call call = std::move(inbox.calls.front());
            inbox.calls.pop_front();
            lock.unlock();
            // A clip heard to its end has finished before whatever is asked of it now.
            if (model_.state == State::Playing && held_ && held_->Finished())
                Apply(VoiceEvent::Ended);
            switch (call.kind) {
                case Call::Kind::Open:
                    path_ = std::move(call.path);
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
        Slow(Clock::now());
        Reclaim();
        lock.lock();
    }
}

void Voice::Take(const Report& report) {
    switch (report.kind) {
        case Report::Kind::Refilled:
            if (held_ && held_->id() == report.track) Apply(VoiceEvent::Refilled);
            break;
        case Report::Kind::Ended:
            std::erase_if(workers_, [&](const Worker& w) { return w.track->id() == report.track; });
            workerCount_ = static_cast<int>(workers_.size());
            StartOpen();
            break;
        case Report::Kind::Opened:
        case Report::Kind::Failed:
            for (Worker& worker : workers_)
                if (worker.track->id() == report.track) worker.answered = true;
            if (!opening_ || opening_->id() != report.track) {
                StartOpen();
                break;
            }
            if (openingWanted_) {
                // Taken on Opened, let go otherwise.
                Apply(report.kind == Report::Kind::Opened ? VoiceEvent::Opened
                                                          : VoiceEvent::OpenFailed);
            }
            if (opening_) opening_->Abandon();
            opening_.reset();
            StartOpen();
            break;
    }
}

// The clock's part: an opening that has not answered in time.
void Voice::Slow(Clock::time_point now) {
    if (openWaiting_) StartOpen();
    if (!slowSeen_ && now >= slowAt_) {
        slowSeen_ = true;
        if (!model_.opening) return;
        QUELLON_LOG(Audio, "slow to open, what it replaces stops now: " << path_);
        Apply(VoiceEvent::OpenSlow);
    }
}

void Voice::Apply(VoiceEvent event) {
    const VoiceStep step = Step(model_, event);
    model_ = step.next;
    Carry(step.actions);
    playOpening_ = model_.opening && model_.onOpened == State::Playing;
    if (!model_.opening) slowSeen_ = true;
}

void Voice::Carry(std::uint32_t actions) {
    if (actions & kSilence) sounding_ = false;
    if (actions & kDropCurrent) {
        sounding_ = false;
        Hold(nullptr);
    }
    if (actions & kTakeOpened) Hold(std::move(opening_));
    if (actions & kSound) sounding_ = true;
    Publish();
    if (actions & kStartOpen) {
        // The opening under way, if any, is not wanted any more; the new one starts once that
        // one has answered or been slow, so that a burst of clicks opens one file at a time.
        if (opening_) {
            openingWanted_ = false;
            opening_->Abandon();
        }
        slowAt_ = Clock::now() + settings_.slowOpen;
        slowSeen_ = false;
        openWaiting_ = true;
        StartOpen();
    }
    if (actions & kWantOutput) output_.Want();
}

void Voice::StartOpen() {
    if (!openWaiting_) return;
    const auto now = Clock::now();
    const std::string_view folder = FolderOf(path_);
    for (const Worker& worker : workers_) {
        if (worker.folder == folder && worker.track->Stalled(now, settings_.slowOpen)) {
            // Its folder does not answer: a new worker would only hang beside the other.
            QUELLON_LOG(Audio, "not opened, its folder is not answering: " << path_);
            openWaiting_ = false;
            Apply(VoiceEvent::OpenFailed);
            return;
        }
    }
    // Two at a time: an opening that hangs delays no click, and a burst of clicks on a share
    // that stopped answering ties up two threads before its folder counts as not answering.
    if (OpeningsUnderWay(now) >= 2) return;
    if (static_cast<int>(workers_.size()) >= settings_.maxWorkers) return;  // once one ends
    openWaiting_ = false;
    auto track = std::make_shared<Track>(nextId_++, settings_.rate);
    if (!Track::StartWorker(track, path_, settings_.open, reports_)) {
        QUELLON_LOG(Audio, "no thread to open a clip with");
        Apply(VoiceEvent::OpenFailed);
        return;
    }
    workers_.push_back({track, std::string(folder), now + settings_.slowOpen});
    workerCount_ = static_cast<int>(workers_.size());
    opening_ = std::move(track);
    openingWanted_ = true;
}

int Voice::OpeningsUnderWay(Clock::time_point now) const {
    return static_cast<int>(std::count_if(workers_.begin(), workers_.end(), [now](const Worker& w) {
        return !w.answered && now < w.slowAt;
    }));
}

void Voice::Hold(std::shared_ptr<Track> track) {
    if (held_) {
        held_->Abandon();
        retired_.push_back(std::move(held_));
    }
    held_ = std::move(track);
}

void Voice::Publish() {
    current_.store(reinterpret_cast<std::uintptr_t>(held_.get()) | (sounding_ && held_ ? 1 : 0));
    Reclaim();
}

void Voice::Reclaim() {
    // A track let go may still be read by a thread that took it just before: it is freed once
    // neither names it.
    std::erase_if(retired_, [this](const std::shared_ptr<Track>& track) {
        return track.get() != mixing_.load() && track.get() != inspecting_.load();
    });
}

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
    const bool waiting = sounding && track != nullptr && track->Pending() > 0;
    inspecting_.store(nullptr);
    return waiting;
}

bool Voice::MixInto(std::span<std::int32_t> mix) {
    const auto [track, sounding] = Acquire(mixing_);
    const bool any =
        sounding && track != nullptr && track->MixInto(mix, gain_.load(std::memory_order_relaxed));
    mixing_.store(nullptr);
    heard_.store(any, std::memory_order_relaxed);
    return any;
}

}  // namespace quellon::audio
