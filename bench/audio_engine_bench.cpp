// The audio engine on its own, as the window drives it, where the sound server is slow and the
// clips are long:
//   slow-open <clip>: the board's calls (the direct button's PlayClip + Play, an effect's Open +
//     Play 20 ms later) after each idle close, with the device's opening slowed to 150 ms as a
//     Bluetooth headset or a busy server does; the longest and the median call on the calling
//     thread.
//   long-clip <clip>: the clip as the direct clip: time to its first sound, peak resident memory,
//     and how long closing the engine takes while it plays.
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

#include "platform/audio/engine.h"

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

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "slow-open") == 0) return SlowOpen(argv[2]);
    if (argc == 3 && std::strcmp(argv[1], "long-clip") == 0) return LongClip(argv[2]);
    std::fprintf(stderr, "usage: audio_engine_bench slow-open|long-clip <clip>\n");
    return 2;
}
