#include "platform/audio/leveller.h"

#include <ebur128.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/audio/clip.h"
#include "platform/os/folders.h"
#include "platform/os/log.h"
#include "platform/os/os.h"

namespace quellon::audio {
namespace {

// Files far larger than any the board writes are not ours.
constexpr std::size_t kMaxCacheBytes = 8u << 20;
constexpr std::size_t kMaxSettingsBytes = 64u << 10;
// A file asked for by its first play is measured a moment later: its measurement (a second
// of decoding for a five-minute song) never competes with its own opening for the cores.
constexpr auto kAfterPlay = std::chrono::milliseconds(500);

using Clock = std::chrono::steady_clock;

}  // namespace

std::optional<Loudness> MeasureLoudness(const std::string& path) {
    // The rate the board's device runs at: a file is measured as it is heard.
    constexpr int kMeasureRate = 44100;
    const std::unique_ptr<ClipStream> clip = OpenClip(path, kMeasureRate);
    if (clip == nullptr) return {};
    const std::unique_ptr<ebur128_state, void (*)(ebur128_state*)> meter(
        ebur128_init(2, kMeasureRate, EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK),
        [](ebur128_state* state) { ebur128_destroy(&state); });
    if (meter == nullptr) return {};
    std::vector<std::int16_t> block(16384);
    for (std::size_t got; (got = clip->Read(block)) > 0;)
        if (ebur128_add_frames_short(meter.get(), block.data(), got / 2) != EBUR128_SUCCESS)
            return {};
    Loudness measured;
    if (ebur128_loudness_global(meter.get(), &measured.integrated) != EBUR128_SUCCESS) return {};
    double peak = 0;
    for (unsigned channel = 0; channel < 2; ++channel) {
        double p = 0;
        if (ebur128_true_peak(meter.get(), channel, &p) != EBUR128_SUCCESS) return {};
        peak = std::max(peak, p);
    }
    measured.truePeak = peak > 0 ? 20 * std::log10(peak) : -INFINITY;
    return measured;
}

// Shared by the leveller, its worker and whoever asks for a factor; the worker's alone once
// the leveller is gone.
struct Leveller::Shared {
    LevellerSettings settings;
    std::atomic<bool> on{true};

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable settled;
    // Under the mutex.
    LoudnessTable table;
    struct Asked {
        std::string path;
        Clock::time_point notBefore;
    };
    std::deque<Asked> queue;
    std::set<std::string> queued;  // in the queue or being measured
    bool chosen = false;           // SetOn was called: the settings file's word no longer counts
    bool writeChoice = false;
    bool busy = true;  // the worker has work in hand (the files read at its start, first)
    bool stop = false;

    std::string CacheFile() const {
        return settings.cacheFolder.empty()
                   ? std::string()
                   : ProgramFilePath(settings.cacheFolder, kLoudnessCacheFileName, settings.rules);
    }
    std::string SettingsFile() const {
        return settings.dataFolder.empty()
                   ? std::string()
                   : ProgramFilePath(settings.dataFolder, kSettingsFileName, settings.rules);
    }

    // Under the mutex.
    void Enqueue(std::string path, Clock::duration after = {}) {
        if (!queued.insert(path).second) return;
        queue.push_back({std::move(path), Clock::now() + after});
        wake.notify_one();
    }

    void Work();
    void ReadFiles(FileSystem& files);
    void WriteChoice(FileSystem& files, bool on);
    void Measure(FileSystem& files, const std::string& path);
};

void Leveller::Shared::ReadFiles(FileSystem& files) {
    if (const std::string path = SettingsFile(); !path.empty()) {
        const FileRead read = files.ReadAll(path, kMaxSettingsBytes);
        std::lock_guard lock(mutex);
        if (read.ok() && !chosen) on = LevellingChosen(read.bytes);
    }
    if (const std::string path = CacheFile(); !path.empty()) {
        // Unreadable or garbled: whatever it no longer holds is measured again.
        const FileRead read = files.ReadAll(path, kMaxCacheBytes);
        if (!read.ok() && read.status != FileRead::Status::Missing)
            QUELLON_LOG(Files, "the loudness cache cannot be read: " << path);
        LoudnessTable cached = read.ok() ? ParseLoudnessCache(read.bytes) : LoudnessTable{};
        std::lock_guard lock(mutex);
        // Measured before the file was read: newer.
        for (auto& [file, measured] : table) cached[file] = measured;
        table = std::move(cached);
    }
}

void Leveller::Shared::WriteChoice(FileSystem& files, bool choice) {
    const std::string path = SettingsFile();
    if (path.empty() || !os::MakeFolders(settings.dataFolder)) return;
    const FileRead read = files.ReadAll(path, kMaxSettingsBytes);
    // A settings file that cannot be read is not written over: what else it holds is kept.
    if (!read.ok() && read.status != FileRead::Status::Missing) {
        QUELLON_LOG(Files, "the settings file cannot be read, the choice is not kept: " << path);
        return;
    }
    if (!files.ReplaceAtomically(path, WithLevelling(read.bytes, choice)))
        QUELLON_LOG(Files, "the choice to level cannot be written: " << path);
}

void Leveller::Shared::Measure(FileSystem& files, const std::string& path) {
    const std::optional<FileStamp> stamp = os::StampOf(path);
    {
        std::lock_guard lock(mutex);
        if (!stamp || FindMeasured(table, path, *stamp)) return;
    }
    const auto measure = settings.measure ? settings.measure : LoudnessMeter(&MeasureLoudness);
    const std::optional<Loudness> loudness = measure(path);
    if (!loudness) {
        QUELLON_LOG(Audio, "no loudness measured for " << path);
        return;
    }
    std::string text;
    {
        std::lock_guard lock(mutex);
        table[path] = {*stamp, *loudness};
        text = FormatLoudnessCache(table);
    }
    if (const std::string cache = CacheFile();
        !cache.empty() &&
        (!os::MakeFolders(settings.cacheFolder) || !files.ReplaceAtomically(cache, text)))
        QUELLON_LOG(Files, "the loudness cache cannot be written: " << cache);
}

void Leveller::Shared::Work() {
    // Nobody waits for a measurement: the window, the clicks and the sound come first.
    os::LowerThisThreadsPriority();
    const std::unique_ptr<FileSystem> files = os::MakeFileSystem();
    ReadFiles(*files);
    std::unique_lock lock(mutex);
    std::string done;
    for (;;) {
        if (!done.empty()) queued.erase(std::exchange(done, {}));
        busy = false;
        settled.notify_all();
        wake.wait(lock, [this] { return stop || writeChoice || !queue.empty(); });
        if (stop) return;
        busy = true;
        if (std::exchange(writeChoice, false)) {
            const bool choice = on;
            lock.unlock();
            WriteChoice(*files, choice);
        } else if (const auto notBefore = queue.front().notBefore; Clock::now() < notBefore) {
            wake.wait_until(lock, notBefore, [this] { return stop || writeChoice; });
            continue;
        } else {
            done = std::move(queue.front().path);
            queue.pop_front();
            lock.unlock();
            Measure(*files, done);
        }
        lock.lock();
    }
}

Leveller::Leveller(LevellerSettings settings) : shared_(std::make_shared<Shared>()) {
    shared_->settings = std::move(settings);
    try {
        // Detached: a file that stops answering holds the worker alone, never the program's end.
        std::thread([shared = shared_] {
            try {
                shared->Work();
            } catch (...) {
                QUELLON_LOG(Audio, "the leveller's worker stopped");
            }
            std::lock_guard lock(shared->mutex);
            shared->busy = false;
            shared->stop = true;
            shared->settled.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        QUELLON_LOG(Audio, "no thread to measure loudness with: every file plays as it is");
        shared_->busy = false;
        shared_->stop = true;
    }
}

Leveller::~Leveller() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stop = true;
    }
    shared_->wake.notify_all();
}

bool Leveller::On() const { return shared_->on.load(std::memory_order_relaxed); }

void Leveller::SetOn(bool on) {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->on = on;
        shared_->chosen = true;
        shared_->writeChoice = true;
    }
    shared_->wake.notify_one();
}

bool Leveller::Own(const std::string& path) const {
    const std::vector<std::string>& own = shared_->settings.ownFolders;
    return std::find(own.begin(), own.end(), FolderOf(path, shared_->settings.rules)) != own.end();
}

double Leveller::FactorFor(const std::string& path) {
    if (Own(path)) return 1;
    const std::optional<FileStamp> stamp = os::StampOf(path);
    if (!stamp) return 1;
    std::optional<Loudness> measured;
    {
        // The worker runs at a low priority and may be put off while it holds the lock: the
        // clip then plays as it is this once rather than wait for it.
        const std::unique_lock lock(shared_->mutex, std::try_to_lock);
        if (!lock.owns_lock()) return 1;
        measured = FindMeasured(shared_->table, path, *stamp);
        if (!measured) shared_->Enqueue(path, kAfterPlay);
    }
    return LevellingFactor(measured);
}

void Leveller::Look(std::string path) {
    if (Own(path)) return;
    std::lock_guard lock(shared_->mutex);
    shared_->Enqueue(std::move(path));
}

bool Leveller::Settle(std::chrono::milliseconds limit) {
    std::unique_lock lock(shared_->mutex);
    return shared_->settled.wait_for(lock, limit, [this] {
        return shared_->stop || (!shared_->busy && shared_->queue.empty() && !shared_->writeChoice);
    });
}

}  // namespace quellon::audio
