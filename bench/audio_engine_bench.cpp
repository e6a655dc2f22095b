// The audio engine on its own, as the window drives it, where the sound server is slow and the
// clips are long:
//   slow-open <clip>: the board's calls (the direct button's PlayClip + Play, an effect's Open +
//     Play 20 ms later) after each idle close, with the device's opening slowed to 150 ms as a
//     Bluetooth headset or a busy server does; the longest and the median call on the calling
//     thread.
//   long-clip <clip>: the clip as the direct clip: time to its first sound, peak resident memory,
//     and how long closing the engine takes while it plays.
//   measure <song>: how long measuring a song's loudness takes, against its length and against
//     decoding it alone.
//   first-click <clip>: click to first sound of a clip nobody has measured yet (a fresh copy
//     each time), with levelling and without it.
// Prints Markdown table rows.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/clip.h"
#include "platform/audio/engine.h"
#include "platform/audio/leveller.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

long PeakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

class FirstSound : public quellon::audio::PostMixTap {
  public:
    void OnMixed(std::span<const std::int16_t> samples) override {
        if (heard_.load() != Clock::time_point{}) return;
        for (auto v : samples)
            if (v > 300 || v < -300) {
                heard_.store(Clock::now());
                return;
            }
    }
    Clock::time_point Heard() const { return heard_.load(); }
    void Rearm() { heard_.store({}); }

  private:
    std::atomic<Clock::time_point> heard_{};
};

bool WaitFor(const auto& done, Clock::duration limit) {
    const auto deadline = Clock::now() + limit;
    while (!done() && Clock::now() < deadline) std::this_thread::sleep_for(2ms);
    return done();
}

int SlowOpen(const std::string& clip) {
    quellon::audio::DeviceSettings settings;
    settings.timings.closeWhenIdle = 200ms;
    settings.beforeOpen = [] { std::this_thread::sleep_for(150ms); };
    quellon::audio::AudioEngine audio(settings);
    if (!audio.HasDevice()) return 1;
    std::vector<double> calls;
    const auto timed = [&](auto call) {
        const auto start = Clock::now();
        call();
        calls.push_back(Ms(Clock::now() - start));
    };
    for (int round = 0; round < 20; ++round) {
        if (!WaitFor([&] { return !audio.DeviceOpen(); }, 10s)) return 1;
        timed([&] {
            audio.PlayDirect(clip);
            audio.Play();
        });
        std::this_thread::sleep_for(20ms);
        timed([&] {
            audio.Open(clip);
            audio.Play();
        });
    }
    std::sort(calls.begin(), calls.end());
    std::printf(
        "| calls on the window's thread, device opening slowed to 150 ms | %zu | %.3f | %.3f |\n",
        calls.size(), calls[calls.size() / 2], calls.back());
    return 0;
}

int LongClip(const std::string& clip) {
    FirstSound sound;
    const long before = PeakKb();
    Clock::time_point clicked;
    double closeMs = 0;
    {
        quellon::audio::DeviceSettings settings;
        settings.tap = &sound;
        auto audio = std::make_unique<quellon::audio::AudioEngine>(settings);
        if (!audio->HasDevice()) return 1;
        // A process's first stream takes the sound server a while to start, whatever plays: one
        // click first, unmeasured, as the window has long had one when the clip is clicked.
        audio->PlayDirect(clip);
        if (!WaitFor([&] { return sound.Heard() != Clock::time_point{}; }, 30s)) return 1;
        audio->PlayDirect("");
        std::this_thread::sleep_for(300ms);
        sound.Rearm();
        clicked = Clock::now();
        audio->PlayDirect(clip);
        if (!WaitFor([&] { return sound.Heard() != Clock::time_point{}; }, 30s)) return 1;
        std::this_thread::sleep_for(1s);
        const auto closing = Clock::now();
        audio.reset();
        closeMs = Ms(Clock::now() - closing);
    }
    const auto name = std::filesystem::path(clip).filename().string();
    std::printf("| %s, %.1f MB, as the direct clip | %.1f | %.1f / %.1f | %.1f |\n", name.c_str(),
                std::filesystem::file_size(clip) / 1e6, Ms(sound.Heard() - clicked),
                before / 1024.0, PeakKb() / 1024.0, closeMs);
    return 0;
}

int Measure(const std::string& song) {
    constexpr int kRate = 44100;
    auto start = Clock::now();
    const auto clip = quellon::audio::OpenClip(song, kRate);
    if (clip == nullptr) return 1;
    std::vector<std::int16_t> block(16384);
    long long samples = 0;
    for (std::size_t got; (got = clip->Read(block)) > 0;) samples += static_cast<long long>(got);
    const double decodeSeconds = Ms(Clock::now() - start) / 1000;
    const double length = samples / 2.0 / kRate;
    start = Clock::now();
    const auto loudness = quellon::audio::MeasureLoudness(song);
    const double measureSeconds = Ms(Clock::now() - start) / 1000;
    if (!loudness) return 1;
    std::printf("| %s, %.1f min, %.1f LUFS | %.2f | %.2f | %.2f %% |\n",
                std::filesystem::path(song).filename().string().c_str(), length / 60,
                loudness->integrated, decodeSeconds, measureSeconds, 100 * measureSeconds / length);
    return 0;
}

int FirstClick(const std::string& clip) {
    const auto folder =
        std::filesystem::temp_directory_path() /
        ("quellon-first-click-" + std::to_string(Clock::now().time_since_epoch().count()));
    std::filesystem::create_directories(folder);
    std::vector<double> heard[2];
    int copies = 0;
    // Blocks of clicks taken in turns, so that the machine's load drifting weighs on both.
    for (const bool levelling : {false, true, false, true, false, true}) {
        FirstSound sound;
        quellon::audio::DeviceSettings settings;
        settings.tap = &sound;
        quellon::audio::VoiceSettings voices;
        if (levelling) {
            quellon::audio::LevellerSettings level;
            level.cacheFolder = (folder / "cache").string();
            voices.leveller = std::make_shared<quellon::audio::Leveller>(level);
        }
        auto audio = std::make_unique<quellon::audio::AudioEngine>(settings, voices);
        if (!audio->HasDevice()) return 1;
        audio->PlayDirect(clip);  // the stream started, as the window's has long been
        if (!WaitFor([&] { return sound.Heard() != Clock::time_point{}; }, 30s)) return 1;
        for (int round = 0; round < 10; ++round) {
            audio->PlayDirect("");
            std::this_thread::sleep_for(300ms);
            const auto copy = folder / ("clip" + std::to_string(++copies) + ".mp3");
            std::filesystem::copy_file(clip, copy);
            sound.Rearm();
            const auto clicked = Clock::now();
            audio->PlayDirect(copy.string());
            if (!WaitFor([&] { return sound.Heard() != Clock::time_point{}; }, 30s)) return 1;
            heard[levelling].push_back(Ms(sound.Heard() - clicked));
        }
        if (voices.leveller) voices.leveller->Settle(60s);
        audio.reset();
        std::this_thread::sleep_for(500ms);  // SDL's audio is one per process
    }
    // What levelling adds to a clip's opening on its worker: the look-up of its gain.
    std::vector<double> lookups;
    {
        quellon::audio::LevellerSettings level;
        level.cacheFolder = (folder / "cache").string();
        quellon::audio::Leveller leveller(level);
        for (int i = 1; i <= copies; ++i) {
            const auto copy = (folder / ("clip" + std::to_string(i) + ".mp3")).string();
            const auto start = Clock::now();
            leveller.FactorFor(copy);
            lookups.push_back(Ms(Clock::now() - start) * 1000);
        }
        leveller.Settle(120s);
    }
    std::sort(lookups.begin(), lookups.end());
    std::printf("| the look-up of a clip's gain as it opens (us, not ms) | %zu | %.1f | %.1f |\n",
                lookups.size(), lookups[lookups.size() / 2], lookups.back());
    std::filesystem::remove_all(folder);
    for (const bool levelling : {false, true}) {
        auto& v = heard[levelling];
        std::sort(v.begin(), v.end());
        std::printf(
            "| first click on a clip not measured yet, levelling %s | %zu | %.1f | %.1f |\n",
            levelling ? "on" : "off", v.size(), v[v.size() / 2], v.back());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "slow-open") == 0) return SlowOpen(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "long-clip") == 0) return LongClip(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "measure") == 0) return Measure(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "first-click") == 0) return FirstClick(argv[2]);
    std::fprintf(stderr,
                 "usage: audio_engine_bench slow-open|long-clip|measure|first-click <clip>\n");
    return 2;
}
