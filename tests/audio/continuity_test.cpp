// The engine when its output goes away and comes back, heard from outside on a real PulseAudio
// server of the test's own (pulse_server.h), and when a file's reads hang (stall_read.h), heard
// through the engine's own mix on SDL's dummy driver. The user goes on clicking meanwhile; what
// counts is when the next click is heard, how long each call of the window's took, and whether
// the engine can be closed.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/engine.h"
#include "pulse_server.h"
#include "stall_read.h"
#include "timed_calls.h"
#include "tone_log.h"
#include "wait_until.h"
#include "waited.h"

namespace quellon::audio {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using quellon::testing::MonitorRecorder;
using quellon::testing::PulseServer;
using quellon::testing::ToneLog;
using quellon::testing::WaitUntil;
using quellon::testing::WriteWav;
namespace fs = std::filesystem;

constexpr double kFirst = 660;    // the clip playing when the output goes
constexpr double kEffect = 1000;  // what the user clicks afterwards
constexpr double kDirect = 1500;  // the direct clip clicked afterwards
// A song in steps of half a second, so that where it goes on tells where it was.
const std::vector<double> kSongSteps = {400, 460,  520,  580,  640,  700,  760,  820,  880,
                                        940, 1060, 1120, 1180, 1240, 1300, 1360, 1420, 1480};
constexpr double kStepSeconds = 0.5;

// How long the output stays away in a scenario: the user's time, not a wait for anything.
void AwayFor(Clock::duration span) {
    const auto until = Clock::now() + span;
    while (Clock::now() < until) std::this_thread::sleep_for(10ms);
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The CPU time of this process's threads but those named, in seconds.
double CpuSeconds(const std::vector<pid_t>& leaveOut) {
    double total = 0;
    DIR* dir = opendir("/proc/self/task");
    if (dir == nullptr) return 0;
    while (dirent* entry = readdir(dir)) {
        const pid_t tid = std::atoi(entry->d_name);
        if (tid <= 0 || std::find(leaveOut.begin(), leaveOut.end(), tid) != leaveOut.end())
            continue;
        std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
        std::string line;
        std::getline(stat, line);
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        std::string field;
        long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && rest >> field; ++i) {
            if (i == 14) utime = std::stol(field);
            if (i == 15) stime = std::stol(field);
        }
        total += double(utime + stime) / sysconf(_SC_CLK_TCK);
    }
    closedir(dir);
    return total;
}

int ThreadCount() {
    int n = 0;
    DIR* dir = opendir("/proc/self/task");
    while (dir != nullptr && readdir(dir) != nullptr) ++n;
    if (dir != nullptr) closedir(dir);
    return n - 2;  // . and ..
}

using Window = quellon::testing::TimedCalls;

class Clips {
  public:
    Clips() : dir_(fs::temp_directory_path() / ("quellon-continuity-" + std::to_string(getpid()))) {
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "share");  // a share that stops answering, as a whole
        WriteWav(Path("first.wav"), {{kFirst, 3}});
        WriteWav(Path("effect.wav"), {{kEffect, 0.6}});
        WriteWav(Path("direct.wav"), {{kDirect, 0.6}});
        std::vector<std::pair<double, double>> song;
        for (const double step : kSongSteps) song.emplace_back(step, kStepSeconds);
        WriteWav(Path("song.wav"), song);
    }
    ~Clips() {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    const fs::path& Dir() const { return dir_; }

  private:
    fs::path dir_;
};

// ---- the output goes and comes back --------------------------------------------------------

// How the server is when the board starts.
enum class AtStart {
    Output,    // up, with its output: a clip is heard, then the output goes
    NoServer,  // not up yet
    NoOutput,  // up, with no output at all
};

struct Outage {
    const char* what;
    AtStart atStart;
    std::function<void(PulseServer&)> lose, restore;
};

void PrintTo(const Outage& outage, std::ostream* out) { *out << outage.what; }

const Outage kOutages[] = {
    {"the sound server restarts", AtStart::Output, [](PulseServer& s) { s.Kill(); },
     [](PulseServer& s) { s.Start(); }},
    {"the only output is unplugged and plugged back", AtStart::Output,
     [](PulseServer& s) { s.UnloadSinks(); }, [](PulseServer& s) { s.LoadSinks(); }},
    {"the board starts before the sound server", AtStart::NoServer, [](PulseServer&) {},
     [](PulseServer& s) { s.Start(); }},
    {"the board starts with no output, and a headset is plugged in", AtStart::NoOutput,
     [](PulseServer&) {}, [](PulseServer& s) { s.LoadSinks(); }},
};

class OutputComesBack : public ::testing::TestWithParam<Outage> {
  protected:
    void SetUp() override {
        if (!PulseServer::Installed())
            GTEST_SKIP() << "needs pulseaudio, pactl and parec (scripts/setup.sh installs them)";
        server = std::make_unique<PulseServer>(clips.Dir() / "pulse");
        server->ApplyToThisProcess();
        setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    }
    void TearDown() override {
        if (audio) {
            const auto device = audio->WatchDevice();
            audio.reset();
            EXPECT_TRUE(WaitUntil([&] { return device.expired(); }, 30s));
        }
        recorder.reset();
        server.reset();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
    }
    // While the output is away, each opening of the device also takes a third of a second, as
    // with a sound server that is starting: a call of the window's that waited for an opening
    // could not pass for one that did not.
    void StartBoard(std::string roomOutput = {}) {
        DeviceSettings settings;
        settings.roomOutput = std::move(roomOutput);
        settings.beforeOpen = [slow = slowOpenings] {
            if (slow->load()) std::this_thread::sleep_for(kSlowOpening);
        };
        audio = std::make_unique<AudioEngine>(std::move(settings));
    }
    static constexpr auto kSlowOpening = 3 * quellon::testing::kWaited;
    // The output is back once its monitor is recorded again: a null sink that has just come
    // renders its first couple of seconds in one block, through which nothing could be heard
    // sooner. The user goes on clicking meanwhile (when there is a window).
    Clock::time_point RecordedAgain(Window* window = nullptr, MonitorRecorder* output = nullptr) {
        MonitorRecorder& heard = output != nullptr ? *output : *recorder;
        const auto restored = Clock::now();
        while (!heard.ArrivedAfter(restored) && Clock::now() < restored + 10s) {
            if (window != nullptr) window->Click(clips.Path("effect.wav"));
            WaitUntil([&] { return heard.ArrivedAfter(restored); }, 200ms);
        }
        return Clock::now();
    }
    // The server as the outage has it when the board starts: false when it did not start.
    bool StartAsAtStart(const Outage& outage) {
        if (outage.atStart == AtStart::NoServer) return true;
        return server
            ->Start(outage.atStart == AtStart::Output ? server->outputs
                                                      : std::vector<std::string>{})
            .has_value();
    }
    // The user clicks the effect every 200 ms for 1.5 s, while the output is away.
    void ClickWhileAway(Window& window) {
        const auto lost = Clock::now();
        while (Clock::now() < lost + 1500ms) {
            window.Click(clips.Path("effect.wav"));
            std::this_thread::sleep_for(200ms);
        }
    }
    // The user clicks the effect until `output` hears it, 3 s at most: when it was heard.
    std::optional<Clock::time_point> FirstClickHeard(Window& window, MonitorRecorder& output,
                                                     Clock::time_point since) {
        std::optional<Clock::time_point> heard;
        while (!heard && Clock::now() < since + 3s) {
            window.Click(clips.Path("effect.wav"));
            heard = output.WaitHeard(kEffect, since, 200ms);
        }
        return heard;
    }
    // The engine's threads' CPU time: the test's and the recorder's own left out.
    double EngineCpu() { return CpuSeconds({gettid(), recorder->Thread()}); }

    Clips clips;
    std::unique_ptr<PulseServer> server;
    std::unique_ptr<MonitorRecorder> recorder;
    std::unique_ptr<AudioEngine> audio;
    std::shared_ptr<std::atomic<bool>> slowOpenings = std::make_shared<std::atomic<bool>>(false);
};

// The user clicks an effect every 200 ms while the output is away and after it is back: the
// first click after its return is heard within a second of it, no call waits, nothing spins.
TEST_P(OutputComesBack, TheNextClickIsHeardWithinASecond) {
    const Outage& outage = GetParam();
    ASSERT_TRUE(StartAsAtStart(outage));
    recorder = std::make_unique<MonitorRecorder>(*server, "speakers");
    StartBoard();
    Window window(*audio);
    if (outage.atStart == AtStart::Output) {
        const auto clicked = Clock::now();
        window.Click(clips.Path("first.wav"));
        ASSERT_TRUE(recorder->WaitHeard(kFirst, clicked, 5s)) << "no sound before the outage";
        outage.lose(*server);
    }
    // Away for 1.5 s, clicked all along.
    slowOpenings->store(true);
    window.longest = {};
    const double cpuBefore = EngineCpu();
    ClickWhileAway(window);
    const double cpu = EngineCpu() - cpuBefore;
    const auto awayLongest = window.longest;
    slowOpenings->store(false);
    outage.restore(*server);
    const auto back = RecordedAgain(&window);
    const auto heard = FirstClickHeard(window, *recorder, back);
    ASSERT_TRUE(heard) << outage.what << ": no click heard within 3 s of the output's return";
    EXPECT_LE(*heard - back, 1s) << outage.what << ": first click heard " << Ms(*heard - back)
                                 << " ms after the output's return";
    EXPECT_LT(awayLongest, quellon::testing::kWaited)
        << outage.what << ": the longest call while the output was away " << Ms(awayLongest)
        << " ms";
    EXPECT_LT(cpu / 1.5, 0.2) << outage.what << ": the engine used " << cpu / 1.5 * 100
                              << " % of a core while the output was away";
}

std::string OutageName(const ::testing::TestParamInfo<Outage>& param) {
    static const char* const kNames[] = {"Restart", "Unplug", "LateServer", "NoOutput"};
    return kNames[param.index];
}

INSTANTIATE_TEST_SUITE_P(Outages, OutputComesBack, ::testing::ValuesIn(kOutages), OutageName);

// The same with a second output for the room of a voice chat: the room hears the first click
// after the outputs' return within a second of it, as the host does.
class RoomComesBack : public OutputComesBack {};

TEST_P(RoomComesBack, TheRoomHearsTheNextClickWithinASecond) {
    const Outage& outage = GetParam();
    server->outputs = {"speakers", "room"};
    ASSERT_TRUE(StartAsAtStart(outage));
    recorder = std::make_unique<MonitorRecorder>(*server, "speakers");
    MonitorRecorder room(*server, "room");
    StartBoard("room");
    Window window(*audio);
    if (outage.atStart == AtStart::Output) {
        const auto clicked = Clock::now();
        window.Click(clips.Path("first.wav"));
        ASSERT_TRUE(room.WaitHeard(kFirst, clicked, 5s)) << "the room hears nothing before";
        outage.lose(*server);
    }
    ClickWhileAway(window);
    outage.restore(*server);
    RecordedAgain(&window);
    const auto roomBack = RecordedAgain(&window, &room);
    const auto heard = FirstClickHeard(window, room, roomBack);
    ASSERT_TRUE(heard) << outage.what << ": the room hears no click within 3 s of its return";
    EXPECT_LE(*heard - roomBack, 1s) << outage.what << ": the room heard the first click "
                                     << Ms(*heard - roomBack) << " ms after its return";
    EXPECT_TRUE(recorder->WaitHeard(kEffect, roomBack, 1s)) << "the host hears it too";
}

INSTANTIATE_TEST_SUITE_P(Outages, RoomComesBack, ::testing::ValuesIn(kOutages), OutageName);

class SongGoesOn : public OutputComesBack {};

// A song playing when the server restarts goes on within a second of its return, from about
// where it was heard (a step of the song at most before or after).
TEST_F(SongGoesOn, AfterTheServerRestarts) {
    ASSERT_TRUE(server->Start());
    recorder = std::make_unique<MonitorRecorder>(*server, "speakers");
    StartBoard();
    const auto played = Clock::now();
    audio->Open(clips.Path("song.wav"));
    audio->Play();
    ASSERT_TRUE(recorder->WaitHeard(kSongSteps[3], played, 10s)) << "the song is not heard";
    const auto lost = Clock::now();
    server->Kill();
    const int before = recorder->WhichLast(kSongSteps, lost);
    ASSERT_GE(before, 0);
    AwayFor(1s);
    server->Start();
    const auto back = RecordedAgain();
    ASSERT_TRUE(WaitUntil([&] { return recorder->WhichFirst(kSongSteps, back) >= 0; }, 3s))
        << "the song does not go on within 3 s of the server's return (it was at step " << before
        << ")";
    const int after = recorder->WhichFirst(kSongSteps, back);
    const auto heard = recorder->FirstHeard(kSongSteps[after], back);
    EXPECT_LE(*heard - back, 1s) << "the song went on " << Ms(*heard - back) << " ms after";
    EXPECT_GE(after, before - 1) << "the song went back from step " << before;
    EXPECT_LE(after, before + 2) << "the song skipped ahead from step " << before;
}

// A second output becomes the default while a song plays: the song is heard there within a
// second.
TEST_F(SongGoesOn, ToANewDefaultOutput) {
    ASSERT_TRUE(server->Start({"speakers", "headset"}));
    auto headset = std::make_unique<MonitorRecorder>(*server, "headset");
    recorder = std::make_unique<MonitorRecorder>(*server, "speakers");
    StartBoard();
    const auto played = Clock::now();
    audio->Open(clips.Path("song.wav"));
    audio->Play();
    ASSERT_TRUE(recorder->WaitHeard(kSongSteps[2], played, 10s)) << "the song is not heard";
    ASSERT_TRUE(server->SetDefault("headset"));
    const auto moved = Clock::now();
    ASSERT_TRUE(WaitUntil([&] { return headset->WhichFirst(kSongSteps, moved) >= 0; }, 3s))
        << "the song is not heard on the new default output";
    const int step = headset->WhichFirst(kSongSteps, moved);
    EXPECT_LE(*headset->FirstHeard(kSongSteps[step], moved) - moved, 1s);
}

// ---- the device closes when idle -------------------------------------------------------------

// When a voice was last heard: the moment the device took the last loud period.
class LastHeard : public PostMixTap {
  public:
    void OnMixed(std::span<const std::int16_t> samples) override {
        for (const std::int16_t sample : samples) {
            if (std::abs(sample) > 1000) {
                last_.store(Clock::now().time_since_epoch().count());
                return;
            }
        }
    }
    std::optional<Clock::time_point> At() const {
        const auto ticks = last_.load();
        if (ticks == 0) return std::nullopt;
        return Clock::time_point(Clock::duration(ticks));
    }

  private:
    std::atomic<Clock::rep> last_{0};
};

// The device closes about three seconds after a short clip was last heard, every time, with the
// engine as the board makes it: clicked soon after its start, a while after, and after the idle
// close of its first opening. The server asks for a period, then for nothing for two seconds
// (a null sink that nobody records): a slow output, not a lost one, and no reason to open it
// again, which would start the idle clock over.
TEST(IdleClose, AboutThreeSecondsAfterAShortClipEveryTime) {
    if (!PulseServer::Installed())
        GTEST_SKIP() << "needs pulseaudio, pactl and parec (scripts/setup.sh installs them)";
    Clips clips;
    PulseServer server(clips.Dir() / "pulse");
    server.ApplyToThisProcess();
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
    ASSERT_TRUE(server.Start());
    for (const auto startToClick : {300ms, 1500ms, 4000ms, 300ms, 1500ms}) {
        LastHeard heard;
        DeviceSettings settings;
        settings.tap = &heard;
        auto audio = std::make_unique<AudioEngine>(settings);
        AwayFor(startToClick);
        const int openings = audio->DeviceOpenings();
        audio->Open(clips.Path("effect.wav"));  // 0.6 s
        audio->Play();
        const bool opened = WaitUntil([&] { return audio->DeviceOpen(); }, 5s);
        const bool closed = opened && WaitUntil([&] { return !audio->DeviceOpen(); }, 30s, 10ms);
        const auto closedAt = Clock::now();
        const auto last = heard.At();
        ASSERT_TRUE(last) << "the clip was not heard";
        EXPECT_TRUE(closed && closedAt - *last >= 2900ms && closedAt - *last <= 3500ms)
            << "clicked " << Ms(startToClick) << " ms after the start: "
            << (closed ? "closed " + std::to_string(Ms(closedAt - *last)) +
                             " ms after the clip was last heard"
                       : std::string("not closed within 30 s"));
        EXPECT_LE(audio->DeviceOpenings() - openings, 1) << "opened again while it played";
        const auto device = audio->WatchDevice();
        audio.reset();
        EXPECT_TRUE(WaitUntil([&] { return device.expired(); }, 30s));
    }
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// ---- a file's reads hang ---------------------------------------------------------------------

struct Hang {
    const char* what;
    long after;   // bytes read before the read that hangs
    bool direct;  // the hung file is the direct clip, else a song of the player
};

void PrintTo(const Hang& hang, std::ostream* out) { *out << hang.what; }

const Hang kHangs[] = {
    {"a song whose every call hangs, from its look-up on", 0, false},
    {"a song that hangs in the middle, and every call on it after", 96 * 1024, false},
    {"a direct clip whose every call hangs, from its look-up on", 0, true},
};

class HungRead : public ::testing::TestWithParam<Hang> {
  protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        WriteWav(clips.Path("share/share-song.wav"), {{kFirst, 10}});
        // Beside the clips clicked afterwards: one file of a folder that otherwise answers.
        WriteWav(clips.Path("stuck-song.wav"), {{kFirst, 10}});
        DeviceSettings settings;
        settings.tap = &heard;
        audio = std::make_unique<AudioEngine>(settings);
        ASSERT_TRUE(audio->HasDevice());
    }
    void TearDown() override {
        quellon_stall_release();
        if (closing.joinable()) closing.join();
        if (audio) {
            const auto device = audio->WatchDevice();
            audio.reset();
            EXPECT_TRUE(WaitUntil([&] { return device.expired(); }, 30s));
        }
        quellon_stall_set(nullptr, 0, 0);
    }
    // Closes the engine as the window's close does; whether it was gone within `limit`. The
    // stalled reads are let go afterwards in any case, so that the test can end.
    bool ClosesWithin(Clock::duration limit) {
        std::atomic<bool> done{false};
        watched = audio->WatchDevice();
        closing = std::thread([this, &done] {
            audio.reset();
            done = true;
        });
        const bool closed = WaitUntil([&] { return done.load(); }, limit);
        quellon_stall_release();
        closing.join();
        return closed;
    }
    // The user's next round starts once the direct clip is over, so that each tone is heard
    // alone.
    bool DirectClipEnds() {
        return WaitUntil([&] { return !audio->DirectVoiceSounding(); }, 3s);
    }
    // Whether `tone` is heard within `limit` of `clicked`; says how long it took otherwise.
    ::testing::AssertionResult HeardWithin(double tone, Clock::time_point clicked,
                                           Clock::duration limit) {
        const auto at = heard.WaitHeard(tone, clicked, 2s);
        if (at && *at - clicked <= limit) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
               << (at ? "heard " + std::to_string(Ms(*at - clicked)) + " ms after the click"
                      : std::string("not heard within 2 s"));
    }

    Clips clips;
    ToneLog heard;  // outlives the engine
    std::unique_ptr<AudioEngine> audio;
    DeviceWatch watched;  // the closed engine's device
    std::thread closing;
};

// One file of the board's folder stops answering (a cloud file fetched at its first read, a
// flaky share's one bad file): every other clip of that folder is heard within half a second of
// its click, on either voice, again and again; a click on the stuck file is refused at once;
// the file plays again once its call has returned; the engine closes within a second whatever
// is stuck.
TEST_P(HungRead, OneStuckFileSilencesNothingElse) {
    const Hang& hang = GetParam();
    const std::vector<std::string> folders{clips.Dir().string(), clips.Path("data")};
    const auto stall = [&] {
        quellon_stall_set(clips.Path("stuck-song.wav").c_str(), hang.after, 0);
        quellon_stall_calls(1);
        Window window(*audio);
        if (hang.direct) {
            window.DirectClip(folders, "stuck-song.wav");
        } else {
            window.Effect(folders, "stuck-song.wav");
        }
        return WaitUntil([] { return quellon_stall_waiting() > 0; }, 10s);
    };
    ASSERT_TRUE(stall()) << "no call hung";
    Window window(*audio);
    for (int round = 0; round < 3; ++round) {
        auto clicked = Clock::now();
        window.Effect(folders, "effect.wav");
        EXPECT_TRUE(HeardWithin(kEffect, clicked, 500ms))
            << hang.what << ": the effect click of round " << round;
        window.Pause();
        clicked = Clock::now();
        window.DirectClip(folders, "direct.wav");
        EXPECT_TRUE(HeardWithin(kDirect, clicked, 500ms))
            << hang.what << ": the direct clip of round " << round;
        // The stuck file again, on both voices: refused, no thread tied up.
        window.Effect(folders, "stuck-song.wav");
        window.DirectClip(folders, "stuck-song.wav");
        ASSERT_TRUE(DirectClipEnds());
    }
    EXPECT_LT(window.longest, quellon::testing::kWaited)
        << hang.what << ": the longest call took " << Ms(window.longest) << " ms";

    quellon_stall_release();
    ASSERT_TRUE(WaitUntil([] { return quellon_stall_waiting() == 0; }, 5s));
    const auto clicked = Clock::now();
    window.Effect(folders, "stuck-song.wav");
    EXPECT_TRUE(HeardWithin(kFirst, clicked, 500ms))
        << hang.what << ": the file that answers again";

    ASSERT_TRUE(stall()) << "no call hung the second time";
    const auto closeStarted = Clock::now();
    EXPECT_TRUE(ClosesWithin(1s)) << hang.what << ": the engine's close waited for the hung call ("
                                  << Ms(Clock::now() - closeStarted) << " ms, let go then)";
}

INSTANTIATE_TEST_SUITE_P(Hangs, HungRead, ::testing::ValuesIn(kHangs), [](const auto& param) {
    return std::string(param.index == 0   ? "SongAtLookUp"
                       : param.index == 1 ? "SongMidway"
                                          : "DirectAtLookUp");
});

// Every call under the board's folder hangs, look-ups included (a share that stopped answering
// as a whole): a clip from the user's data folder, and one from the default clips after it,
// are heard at every click, at once once the folder counts as not answering; no call of the
// window's waits, and the engine closes within a second.
TEST_F(HungRead, AFolderThatHangsAsAWholeSilencesNoOtherFolder) {
    const std::vector<std::string> folders{clips.Path("board"), clips.Path("data"),
                                           clips.Path("defaults")};
    for (const std::string& folder : folders) fs::create_directories(folder);
    for (const char* folder : {"board/", "data/"})
        WriteWav(clips.Path(std::string(folder) + "effect.wav"), {{kEffect, 0.6}});
    for (const char* folder : {"board/", "defaults/"})
        WriteWav(clips.Path(std::string(folder) + "direct.wav"), {{kDirect, 0.6}});
    quellon_stall_set("/board/", 0, 0);
    quellon_stall_calls(1);
    Window window(*audio);
    for (int round = 0; round < 4; ++round) {
        // A folder counts as not answering once two workers are stuck in it; until then each
        // look-up there is given up after a fifth of a second.
        const auto limit = round < 2 ? 1s : 500ms;
        auto clicked = Clock::now();
        window.Effect(folders, "effect.wav");
        EXPECT_TRUE(HeardWithin(kEffect, clicked, limit)) << "the effect click of round " << round;
        window.Pause();
        clicked = Clock::now();
        window.DirectClip(folders, "direct.wav");
        EXPECT_TRUE(HeardWithin(kDirect, clicked, limit)) << "the direct clip of round " << round;
        ASSERT_TRUE(DirectClipEnds());
    }
    EXPECT_GT(quellon_stall_waiting(), 0) << "nothing hung in the board's folder";
    EXPECT_LT(window.longest, quellon::testing::kWaited)
        << "the longest call took " << Ms(window.longest) << " ms";
    EXPECT_TRUE(ClosesWithin(1s)) << "the engine's close waited for the hung look-ups";
}

// A storm of clicks on clips of a share that no longer answers: a few threads at most are tied
// up, and the clip of a working folder clicked last is heard within half a second.
TEST_F(HungRead, AClickStormOnADeadShareTiesUpFewThreads) {
    quellon_stall_set("share-", 0, 0);
    const int threads = ThreadCount();
    Window window(*audio);
    for (int i = 0; i < 40; ++i) {
        const std::string clip = clips.Path("share/share-" + std::to_string(i) + ".wav");
        fs::copy_file(clips.Path("effect.wav"), clip);
        if (i % 4 == 3)
            window.Direct(clip);
        else
            window.Click(clip);
        std::this_thread::sleep_for(20ms);  // a user's fast clicking
    }
    const int stalledThreads = ThreadCount() - threads;
    const auto clicked = Clock::now();
    window.Click(clips.Path("direct.wav"));
    const auto at = heard.WaitHeard(kDirect, clicked, 2s);
    EXPECT_TRUE(at && *at - clicked <= 500ms) << "the click after the storm was not heard in time";
    EXPECT_LE(stalledThreads, 6) << "threads tied up by the dead share";
    EXPECT_LT(window.longest, quellon::testing::kWaited)
        << "the longest call took " << Ms(window.longest) << " ms";
    EXPECT_TRUE(ClosesWithin(500ms)) << "the engine's close waited for the hung reads";
}

}  // namespace
}  // namespace quellon::audio
