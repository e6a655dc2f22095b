// The engine when its output goes away and when a file's reads hang, measured from outside:
//   continuity_bench restart <rounds>   a private PulseAudio server is killed while a clip plays
//       and started again 1.5 s later while an effect is clicked every 200 ms: the time from its
//       return to the first click heard on the sink's monitor; the longest call of the window's
//       while it was away.
//   continuity_bench hung <rounds>      a song whose reads hang for 5 s (a share that stopped
//       answering), then an effect click: when the click is heard, how long the engine's close
//       takes, and the longest call of the window's meanwhile.
// Each prints one Markdown row. Needs pulseaudio, pactl and parec (restart); Linux.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/engine.h"
#include "pulse_server.h"
#include "stall_read.h"
#include "timed_calls.h"
#include "tone_log.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using quellon::audio::AudioEngine;
using quellon::audio::DeviceSettings;
using quellon::testing::MonitorRecorder;
using quellon::testing::PulseServer;
using quellon::testing::TimedCalls;
using quellon::testing::ToneLog;
namespace fs = std::filesystem;

constexpr double kFirst = 660, kEffect = 1000;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// "median / max" of what was measured; "-" for rounds where nothing came.
std::string Summary(std::vector<double> got, int rounds, const char* none) {
    if (got.empty()) return none;
    std::sort(got.begin(), got.end());
    char text[128];
    std::snprintf(text, sizeof text, "%.1f / %.1f%s", got[got.size() / 2], got.back(),
                  static_cast<int>(got.size()) < rounds ? " (some never)" : "");
    return text;
}

void WaitGone(AudioEngine& audio, std::unique_ptr<AudioEngine>& owner) {
    const auto device = audio.WatchDevice();
    owner.reset();
    while (!device.expired()) std::this_thread::sleep_for(5ms);
}

int Restart(const fs::path& dir, int rounds) {
    if (!PulseServer::Installed()) {
        std::fprintf(stderr, "needs pulseaudio, pactl and parec\n");
        return 1;
    }
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    std::vector<double> heard, longest;
    for (int round = 0; round < rounds; ++round) {
        PulseServer server(dir / ("pulse-" + std::to_string(round)));
        server.ApplyToThisProcess();
        if (!server.Start()) return 1;
        MonitorRecorder recorder(server, "speakers");
        auto audio = std::make_unique<AudioEngine>();
        TimedCalls window(*audio);
        const auto first = Clock::now();
        window.Click((dir / "first.wav").string());
        if (!recorder.WaitHeard(kFirst, first, 10s)) return 1;
        server.Kill();
        window.longest = {};
        const auto lost = Clock::now();
        while (Clock::now() < lost + 1500ms) {
            window.Click((dir / "effect.wav").string());
            std::this_thread::sleep_for(200ms);
        }
        longest.push_back(Ms(window.longest));
        server.Start();
        // Back once its monitor is recorded again (a fresh null sink renders its first couple of
        // seconds in one block); the user clicks on meanwhile.
        const auto restored = Clock::now();
        while (!recorder.ArrivedAfter(restored) && Clock::now() < restored + 10s) {
            window.Click((dir / "effect.wav").string());
            std::this_thread::sleep_for(200ms);
        }
        const auto back = Clock::now();
        std::optional<Clock::time_point> at;
        while (!at && Clock::now() < back + 5s) {
            window.Click((dir / "effect.wav").string());
            at = recorder.WaitHeard(kEffect, back, 200ms);
        }
        if (at) heard.push_back(Ms(*at - back));
        WaitGone(*audio, audio);
    }
    std::printf(
        "| first click heard after the sound server returns (clicked every 200 ms) | %d | "
        "%s |\n",
        rounds, Summary(heard, rounds, "never, within 5 s").c_str());
    std::printf("| longest window-thread call while the output is lost | %d | %s |\n", rounds,
                Summary(longest, rounds, "-").c_str());
    return 0;
}

int Hung(const fs::path& dir, int rounds) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const auto kStall = 5s;
    std::vector<double> heard, closing, longest;
    for (int round = 0; round < rounds; ++round) {
        ToneLog log;
        DeviceSettings settings;
        settings.tap = &log;
        auto audio = std::make_unique<AudioEngine>(settings);
        audio->HasDevice();
        quellon_stall_set("share-", 0, 0);
        TimedCalls window(*audio);
        window.Click((dir / "share" / "share-song.wav").string());
        while (quellon_stall_waiting() == 0) std::this_thread::sleep_for(1ms);
        // The share answers again after a while: from then on every read goes through.
        std::thread share([stalled = Clock::now(), kStall] {
            std::this_thread::sleep_until(stalled + kStall);
            quellon_stall_release();
        });
        const auto clicked = Clock::now();
        window.Click((dir / "effect.wav").string());
        if (const auto at = log.WaitHeard(kEffect, clicked, 1s)) heard.push_back(Ms(*at - clicked));
        longest.push_back(Ms(window.longest));
        const auto device = audio->WatchDevice();
        const auto close = Clock::now();
        audio.reset();
        closing.push_back(Ms(Clock::now() - close));
        share.join();
        while (!device.expired()) std::this_thread::sleep_for(5ms);
        quellon_stall_set(nullptr, 0, 0);
    }
    std::printf("| next effect click heard while a song's read hangs | %d | %s |\n", rounds,
                Summary(heard, rounds, "never, within 1 s").c_str());
    std::printf("| closing the engine while a song's read hangs (5 s) | %d | %s |\n", rounds,
                Summary(closing, rounds, "-").c_str());
    std::printf("| longest window-thread call while a read hangs | %d | %s |\n", rounds,
                Summary(longest, rounds, "-").c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    const fs::path dir =
        fs::temp_directory_path() / ("quellon-continuity-bench-" + std::to_string(getpid()));
    fs::create_directories(dir / "share");  // a share that stops answering, as a whole
    quellon::testing::WriteWav(dir / "first.wav", {{kFirst, 3}});
    quellon::testing::WriteWav(dir / "effect.wav", {{kEffect, 0.6}});
    quellon::testing::WriteWav(dir / "share" / "share-song.wav", {{kFirst, 10}});
    int rc = 2;
    if (what == "restart") rc = Restart(dir, rounds);
    if (what == "hung") rc = Hung(dir, rounds);
    if (rc == 2) std::fprintf(stderr, "usage: continuity_bench restart|hung [rounds]\n");
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    return rc;
}
