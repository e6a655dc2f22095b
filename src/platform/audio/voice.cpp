#include "platform/audio/voice.h"

#include <algorithm>

namespace quellon::audio {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStateWait = std::chrono::seconds(10);

}  // namespace

struct Voice::Inbox {
    struct Report {
        enum class Kind { Opened, Failed, Refilled } kind;
        std::uint64_t track;
    };

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable settled;
    std::deque<Call> calls;
    std::deque<Report> reports;
    int workers = 0;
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
    : settings_(settings), output_(output), inbox_(std::make_shared<Inbox>()) {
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
    // The voice's thread is gone: its tracks' workers end, whatever they were doing.
    if (held_) held_->Abandon();
    if (opening_) opening_->Abandon();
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

int Voice::Workers() const {
    std::lock_guard lock(inbox_->mutex);
    return inbox_->workers;
}

void Voice::Run() {
    // Reports from the workers: they hold the inbox, never the voice.
    auto reports = std::make_shared<TrackReports>();
    const std::weak_ptr<Inbox> weak = inbox_;
    reports->opened = [weak](Track& track, bool sounds) {
        using Kind = Inbox::Report::Kind;
        if (const auto inbox = weak.lock())
            inbox->Post({sounds ? Kind::Opened : Kind::Failed, track.id()});
    };
    reports->refilled = [weak](Track& track) {
        if (const auto inbox = weak.lock())
            inbox->Post({Inbox::Report::Kind::Refilled, track.id()});
    };
    reports->ended = [weak] {
        if (const auto inbox = weak.lock()) {
            {
                std::lock_guard lock(inbox->mutex);
                --inbox->workers;
            }
            inbox->wake.notify_one();
        }
    };
    reports_ = std::move(reports);

    Inbox& inbox = *inbox_;
    std::unique_lock lock(inbox.mutex);
    for (;;) {
        const auto ready = [&] {
            return inbox.stop || !inbox.calls.empty() || !inbox.reports.empty() ||
                   (openWaiting_ && inbox.workers < settings_.maxWorkers);
        };
        bool slow = false;
        if (!ready()) {
            inbox.idle = !model_.opening;
            inbox.state = model_.state;
            inbox.playing = model_.state == State::Playing ? held_ : nullptr;
            if (inbox.idle) inbox.settled.notify_all();
            if (model_.opening && !slowSeen_) {
                slow = !inbox.wake.wait_until(lock, slowAt_, ready);
            } else {
                inbox.wake.wait(lock, ready);
            }
        }
        if (inbox.stop) break;
        if (slow) {
            slowSeen_ = true;
            lock.unlock();
            Apply(VoiceEvent::OpenSlow);
            lock.lock();
            continue;
        }
        if (!inbox.reports.empty()) {
            const Inbox::Report report = inbox.reports.front();
            inbox.reports.pop_front();
            lock.unlock();
            using Kind = Inbox::Report::Kind;
            if (report.kind == Kind::Refilled) {
                if (held_ && held_->id() == report.track) Apply(VoiceEvent::Refilled);
            } else if (opening_ && opening_->id() == report.track) {
                Apply(report.kind == Kind::Opened ? VoiceEvent::Opened : VoiceEvent::OpenFailed);
            }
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
            StartOpen();  // a worker ended: the opening that waited for it goes ahead
        }
        lock.lock();
    }
}

void Voice::Apply(VoiceEvent event) {
    const VoiceStep step = Step(model_, event);
    model_ = step.next;
    Carry(step.actions);
    playOpening_ = model_.opening && model_.onOpened == State::Playing;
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
        if (opening_) opening_->Abandon();
        opening_.reset();
        slowAt_ = Clock::now() + settings_.slowOpen;
        slowSeen_ = false;
        openWaiting_ = true;
        StartOpen();
    }
    if (actions & kWantOutput) output_.Want();
}

void Voice::StartOpen() {
    if (!openWaiting_) return;
    {
        std::lock_guard lock(inbox_->mutex);
        if (inbox_->workers >= settings_.maxWorkers) return;  // once one ends
        ++inbox_->workers;
    }
    openWaiting_ = false;
    opening_ = std::make_shared<Track>(nextId_++, settings_.rate);
    if (!Track::StartWorker(opening_, path_, settings_.open, reports_)) {
        {
            std::lock_guard lock(inbox_->mutex);
            --inbox_->workers;
        }
        Apply(VoiceEvent::OpenFailed);
    }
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
