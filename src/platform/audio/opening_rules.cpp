#include "platform/audio/opening_rules.h"

#include <algorithm>
#include <string>
#include <vector>

namespace quellon::audio {
namespace {

bool Stuck(const OpeningWorker& worker, TimePoint now, const OpeningLimits& limits) {
    return worker.inCallSince != TimePoint{} && now - worker.inCallSince > limits.slow;
}

const ClipPlace& PlaceOf(const OpeningWorker& worker) {
    return worker.places[std::min(worker.at, worker.places.size() - 1)];
}

OpeningWorker* Find(OpeningModel& model, std::uint64_t id) {
    const auto it = std::find_if(model.workers.begin(), model.workers.end(),
                                 [id](const OpeningWorker& w) { return w.id == id; });
    return it != model.workers.end() ? &*it : nullptr;
}

// A file a worker is stuck on is not tried again until that call returns; a folder is given
// up once workers are stuck on enough of its files (a share that stopped answering as a whole).
// One file clicked again and again before it counted as stuck is still one file.
bool Refused(const OpeningModel& model, const ClipPlace& place, TimePoint now,
             const OpeningLimits& limits) {
    std::vector<const std::string*> stuckFiles;
    for (const OpeningWorker& worker : model.workers) {
        if (worker.places.empty() || !Stuck(worker, now, limits)) continue;
        const ClipPlace& at = PlaceOf(worker);
        if (at.path == place.path) return true;
        const auto same = [&](const std::string* p) { return *p == at.path; };
        if (at.folder == place.folder && std::none_of(stuckFiles.begin(), stuckFiles.end(), same))
            stuckFiles.push_back(&at.path);
    }
    return static_cast<int>(stuckFiles.size()) >= limits.deadFolder;
}

void StartIfAllowed(OpeningModel& m, OpeningActions& a, TimePoint now,
                    const OpeningLimits& limits) {
    if (!m.wanted || m.worker != 0) return;
    while (m.from < m.places.size() && Refused(m, m.places[m.from], now, limits)) ++m.from;
    if (m.from >= m.places.size()) {
        m.wanted = false;
        a.news = OpeningNews::Failed;
        return;
    }
    const auto underWay = std::count_if(m.workers.begin(), m.workers.end(), [&](const auto& w) {
        return !w.answered && !Stuck(w, now, limits);
    });
    if (underWay >= limits.atOnce) return;
    if (static_cast<int>(m.workers.size()) >= limits.maxWorkers) return;
    OpeningWorker worker;
    worker.id = m.nextId++;
    worker.places.assign(m.places.begin() + static_cast<std::ptrdiff_t>(m.from), m.places.end());
    m.workers.push_back(std::move(worker));
    m.worker = a.start = m.workers.back().id;
}

// The wanted opening's worker has been stuck on one place: the places after it are tried by a
// new worker, and the stuck one is let go.
void PassStuckPlace(OpeningModel& m, OpeningActions& a, TimePoint now,
                    const OpeningLimits& limits) {
    if (!m.wanted || m.worker == 0) return;
    const OpeningWorker* worker = Find(m, m.worker);
    if (worker == nullptr || worker->answered || !Stuck(*worker, now, limits)) return;
    if (worker->at + 1 >= worker->places.size()) return;  // the last place: it may yet answer
    m.from = m.places.size() - worker->places.size() + worker->at + 1;
    a.abandon.push_back(m.worker);
    m.worker = 0;
}

TimePoint WakeAt(const OpeningModel& m, TimePoint now, const OpeningLimits& limits) {
    if (!m.wanted) return TimePoint::max();
    TimePoint at = m.slowTold ? TimePoint::max() : m.since + limits.slow;
    for (const OpeningWorker& worker : m.workers) {
        // While the opening waits: every worker that may become stuck; else its own.
        if (worker.answered || (m.worker != 0 && worker.id != m.worker)) continue;
        if (worker.inCallSince == TimePoint{}) {
            at = std::min(at, now + limits.slow);  // not in a call yet: looked at again
        } else if (!Stuck(worker, now, limits)) {
            at = std::min(at, worker.inCallSince + limits.slow + std::chrono::milliseconds(1));
        } else if (worker.at + 1 < worker.places.size() || m.worker == 0) {
            at = std::min(at, now + limits.slow);
        }
    }
    return at;
}

}  // namespace

OpeningStep StepOpening(const OpeningModel& now, const OpeningEvent& event,
                        const OpeningLimits& limits) {
    OpeningModel m = now;
    OpeningActions a;
    switch (event.kind) {
        case OpeningEventKind::Want:
            if (m.wanted && m.worker != 0) a.abandon.push_back(m.worker);
            m.wanted = true;
            m.places = event.places;
            m.from = 0;
            m.worker = 0;
            m.since = event.now;
            m.slowTold = false;
            break;
        case OpeningEventKind::Answered:
        case OpeningEventKind::Failed:
            if (OpeningWorker* worker = Find(m, event.worker)) worker->answered = true;
            if (m.wanted && m.worker == event.worker) {
                // The answer waited for; any other one is of an opening already let go.
                m.wanted = false;
                m.worker = 0;
                a.news = event.kind == OpeningEventKind::Answered ? OpeningNews::Opened
                                                                  : OpeningNews::Failed;
                a.opened = event.kind == OpeningEventKind::Answered ? event.worker : 0;
            }
            break;
        case OpeningEventKind::Ended:
            std::erase_if(m.workers, [&](const OpeningWorker& w) { return w.id == event.worker; });
            if (m.worker == event.worker) m.worker = 0;  // let go before it answered
            break;
        case OpeningEventKind::Tick:
            PassStuckPlace(m, a, event.now, limits);
            break;
    }
    StartIfAllowed(m, a, event.now, limits);
    if (m.wanted && !m.slowTold && event.now - m.since > limits.slow) {
        // What the opening replaces stops now, not when the file answers.
        m.slowTold = true;
        if (a.news == OpeningNews::None) a.news = OpeningNews::Slow;
    }
    a.wakeAt = WakeAt(m, event.now, limits);
    return {std::move(m), std::move(a)};
}

}  // namespace quellon::audio
