// Click to sound and idle cost, measured outside the player: everything plays into a PulseAudio
// null sink whose monitor this program records in 64-frame blocks, stamping each block on
// arrival. The time from the click (or the start of a tone) to the first loud block is the same
// measure for every row, so the capture's own delay is in all of them alike.
//
// Usage (bench/run.sh sets up the sound server and runs every mode):
//   latency_compare floor                                  a bare 256-frame stream: the floor
//   latency_compare board <folder> <button> <song> <long clip>
//   latency_compare room <folder> <button>   (the sink "room" listed as "Room" is the room's)
//   latency_compare keys <folder> <button> <program>   click, shortcut key and `--play` to sound
//                                                        on one board, side by side
//   latency_compare qt <folder> <button> <song>            one QMediaPlayer, a source per click
//   latency_compare paplay <wav clip>                      one paplay process per click
//   latency_compare idle <board|board-kept-open|bare|qt> <folder> <button> <server pid>
// Rows are printed as tab-separated lines: ROW, IDLE, MEM.
#include <pulse/simple.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QAudioOutput>
#include <QListWidget>
#include <QMediaPlayer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/ui/layout.h"
#include "platform/audio/engine.h"
#include "platform/os/remote.h"
#include "platform/qt/remote.h"
#include "platform/qt/shortcut_keeper.h"
#include "real_board.h"
#include "stats.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

long long Now() { return Clock::now().time_since_epoch().count(); }

constexpr int kRate = 44100;
constexpr int kPeriod = 256;  // frames, as the board's device

// Records a source (the default sink's monitor unless told) in small blocks; remembers when it
// last heard sound.
class Monitor {
  public:
    explicit Monitor(const char* source = "@DEFAULT_MONITOR@") {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 2};
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.fragsize = kFrames * 4;
        int error = 0;
        pa_ = pa_simple_new(nullptr, "latency_compare", PA_STREAM_RECORD, source, "monitor", &spec,
                            nullptr, &attr, &error);
        if (pa_) thread_ = std::thread([this] { Run(); });
    }
    ~Monitor() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (pa_) pa_simple_free(pa_);
    }
    Monitor(const Monitor&) = delete;
    Monitor& operator=(const Monitor&) = delete;
    bool ok() const { return pa_ != nullptr; }
    void Arm() { heard_ = 0; }
    long long Heard() const { return heard_; }
    long long LastLoud() const { return lastLoud_; }

  private:
    static constexpr int kFrames = 64;
    void Run() {
        std::int16_t block[kFrames * 2];
        while (!stop_) {
            int error = 0;
            if (pa_simple_read(pa_, block, sizeof block, &error) < 0) return;
            const long long now = Now();
            const bool loud = std::any_of(std::begin(block), std::end(block),
                                          [](std::int16_t v) { return v > 300 || v < -300; });
            if (loud) {
                lastLoud_ = now;
                if (heard_ == 0) heard_ = now;
            }
        }
    }
    pa_simple* pa_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<long long> heard_{1}, lastLoud_{0};
};

// When a sound was first handed on towards the server since Arm(): the mixed period that holds
// it, or the reference stream's block.
class Buffered {
  public:
    void Arm() { at_ = 0; }
    void Mark() {
        long long expected = 0;
        at_.compare_exchange_strong(expected, Now());
    }
    long long At() const { return at_; }

  private:
    std::atomic<long long> at_{1};
};

// The board's mixed periods, seen before they go to the server.
class LoudTap : public quellon::audio::PostMixTap {
  public:
    explicit LoudTap(Buffered& buffered) : buffered_(buffered) {}
    void OnMixed(std::span<const std::int16_t> samples) override {
        if (std::any_of(samples.begin(), samples.end(),
                        [](std::int16_t v) { return v > 300 || v < -300; }))
            buffered_.Mark();
    }

  private:
    Buffered& buffered_;
};

// The floor: a stream made as SDL makes its PulseAudio stream (a target length of one
// 256-frame period, the server's defaults otherwise), fed period by period; a tone starts in
// the next period written after Start().
class ReferenceStream {
  public:
    ReferenceStream() {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, kRate, 2};
        pa_buffer_attr attr{};
        attr.maxlength = attr.prebuf = attr.minreq = attr.fragsize = static_cast<std::uint32_t>(-1);
        attr.tlength = kPeriod * 4;
        int error = 0;
        pa_ = pa_simple_new(nullptr, "reference", PA_STREAM_PLAYBACK, nullptr, "reference", &spec,
                            nullptr, &attr, &error);
        if (pa_) thread_ = std::thread([this] { Run(); });
    }
    ~ReferenceStream() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (pa_) pa_simple_free(pa_);
    }
    ReferenceStream(const ReferenceStream&) = delete;
    ReferenceStream& operator=(const ReferenceStream&) = delete;
    bool ok() const { return pa_ != nullptr; }
    void Start() { tone_ = true; }
    void Stop() { tone_ = false; }
    void Report(Buffered* buffered) { buffered_ = buffered; }

  private:
    void Run() {
        std::int16_t block[kPeriod * 2];
        long phase = 0;
        while (!stop_) {
            for (int i = 0; i < kPeriod; ++i, ++phase) {
                const auto v = tone_ ? static_cast<std::int16_t>(
                                           12000 * std::sin(2 * M_PI * 440.0 * phase / kRate))
                                     : std::int16_t{0};
                block[2 * i] = block[2 * i + 1] = v;
            }
            if (tone_ && buffered_ != nullptr) buffered_.load()->Mark();
            int error = 0;
            if (pa_simple_write(pa_, block, sizeof block, &error) < 0) return;
        }
    }
    pa_simple* pa_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stop_{false}, tone_{false};
    std::atomic<Buffered*> buffered_{nullptr};
};

// Waits in the event loop, as the window would.
void Wait(int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    do {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    } while (Clock::now() < until);
}

struct Rounds {
    std::vector<double> heard, buffered;  // ms after the click
};

// Rounds of: silence, a click, the time until the monitor hears it (and, given `buffered`,
// until the sound was handed on). `ready` may hold a round back until the player is in the
// state to be measured.
Rounds Measure(
    Monitor& monitor, int rounds, const std::function<void()>& silence,
    const std::function<void()>& click, Buffered* buffered = nullptr,
    const std::function<bool()>& ready = [] { return true; }) {
    Rounds r;
    for (int i = 0; i < rounds; ++i) {
        silence();
        for (int w = 0; w < 400 && (Now() - monitor.LastLoud() < 150'000'000 || !ready()); ++w)
            Wait(10);
        monitor.Arm();
        if (buffered) buffered->Arm();
        const long long t0 = Now();
        click();
        while (monitor.Heard() == 0 && Now() - t0 < 3'000'000'000) Wait(0);
        // A click never heard counts as the three seconds waited for it.
        r.heard.push_back(monitor.Heard() == 0 ? 3000.0 : (monitor.Heard() - t0) / 1e6);
        if (buffered && buffered->At() != 0) r.buffered.push_back((buffered->At() - t0) / 1e6);
    }
    return r;
}

void Row(const char* what, const Rounds& r) {
    const MedianMax s = Summarise(r.heard);
    std::printf("ROW\t%s\t%zu\t%.1f\t%.1f\t%.1f\t", what, r.heard.size(), s.median, s.p90, s.max);
    if (r.buffered.empty())
        std::printf("-\n");
    else
        std::printf("%.1f\n", Summarise(r.buffered).median);
    std::fflush(stdout);
}

long PeakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

double OwnCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double ProcessCpuSeconds(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(in, line);
    const auto close = line.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; fields >> field && i <= 15; ++i)
        if (i == 14 || i == 15) ticks += std::stod(field);  // utime, stime
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

int Floor(Monitor& monitor) {
    ReferenceStream reference;
    if (!reference.ok()) return 1;
    Wait(500);
    Buffered buffered;
    reference.Report(&buffered);
    Row("floor: a bare 256-frame stream",
        Measure(
            monitor, 100, [&] { reference.Stop(); }, [&] { reference.Start(); }, &buffered));
    reference.Report(nullptr);
    return 0;
}

int Board(Monitor& monitor, const std::string& folder, const char* button, const std::string& song,
          const std::string& longClip) {
    Buffered buffered;
    LoudTap tap(buffered);  // outlives the engine that feeds it
    quellon::audio::DeviceSettings settings;
    settings.tap = &tap;
    quellon::audio::AudioEngine audio(settings);
    RealBoard board(folder, audio);
    board.window.show();
    auto* effect = board.Find(button);
    auto* pause = board.Find("按钮4");
    auto* direct = board.Find("按钮_播放84");  // the clip that plays apart from the player
    const std::string directClip =
        folder + "/" + quellon::ui::ClipFileName(*quellon::ui::FindControl("按钮_播放84"));
    board.AddMusic(song);
    Wait(500);
    auto click = [&] { QTest::mouseClick(effect, Qt::LeftButton); };
    auto silence = [&] { QTest::mouseClick(pause, Qt::LeftButton); };
    // One click first, unmeasured: the output stream starts with the first sound.
    click();
    Wait(500);
    Row("board: short clip", Measure(monitor, 100, silence, click, &buffered));
    // The list's first synthetic double-click is taken as a single click (the harness's, not
    // the board's: a person's first double-click plays, as the end-to-end test hears): one
    // unmeasured double-click first.
    board.PlayFirstMusic();
    Wait(500);
    Row("board: 5-minute song (double-click)",
        Measure(
            monitor, 100, silence, [&] { board.PlayFirstMusic(); }, &buffered));
    Row("board: first click after idle (device closed)",
        Measure(monitor, 20, silence, click, &buffered, [&] { return !audio.DeviceOpen(); }));
    // The direct voice cannot be paused; a clip that is not there cuts it off.
    auto cutDirect = [&] {
        silence();
        audio.PlayDirect(folder + "/no such clip.mp3");
    };
    auto clickDirect = [&] { QTest::mouseClick(direct, Qt::LeftButton); };
    Row("board: direct clip, 0.9 s", Measure(monitor, 30, cutDirect, clickDirect, &buffered));
    const long beforeLong = PeakKb();
    fs::rename(directClip, directClip + ".short");
    fs::copy_file(longClip, directClip);
    const auto longMs = Measure(monitor, 30, cutDirect, clickDirect, &buffered);
    fs::remove(directClip);
    fs::rename(directClip + ".short", directClip);
    char what[160];
    std::snprintf(what, sizeof what, "board: direct clip, %.1f MB MP3",
                  fs::file_size(longClip) / 1e6);
    Row(what, longMs);
    std::printf("MEM\tboard: peak resident memory before / after the long direct clip\t%ld\t%ld\n",
                beforeLong, PeakKb());
    return 0;
}

// The board playing to a second output too, as for the room of a voice chat (the sink "room",
// listed as "Room"): the same clicks heard by the host and in the room.
int Room(Monitor& monitor, const std::string& folder, const char* button) {
    Monitor room("room.monitor");
    if (!room.ok()) return 1;
    quellon::audio::DeviceSettings settings;
    settings.roomOutput = "Room";
    quellon::audio::AudioEngine audio(settings);
    RealBoard board(folder, audio);
    board.window.show();
    auto* effect = board.Find(button);
    auto* pause = board.Find("按钮4");
    auto click = [&] { QTest::mouseClick(effect, Qt::LeftButton); };
    auto silence = [&] { QTest::mouseClick(pause, Qt::LeftButton); };
    click();
    Wait(500);
    Row("board with a room output: short clip, heard by the host",
        Measure(monitor, 50, silence, click));
    Row("board with a room output: short clip, heard in the room",
        Measure(room, 50, silence, click));
    return 0;
}

// The ways a host plays a button, on one board in one run: the click; its shortcut pressed in
// the window; the same key heard by a listener of keys from other windows (the listener's own
// part, an X server's or the system's, is not in it); and `quellon --play` started as a desktop
// starts it for a key bound in its settings (a whole process that finds the board and tells it).
int Keys(Monitor& monitor, const std::string& folder, const char* button, const char* program) {
    quellon::audio::AudioEngine audio;
    quellon::qt::GlobalKeys* listener = nullptr;
    struct Listener final : quellon::qt::GlobalKeys {
        void Bind(const std::vector<quellon::qt::GlobalKey>&) override {}
    };
    RealBoard board(folder, audio, [&](QWidget&) -> std::unique_ptr<quellon::qt::GlobalKeys> {
        auto made = std::make_unique<Listener>();
        listener = made.get();
        return made;
    });
    board.window.show();
    board.window.activateWindow();
    auto* effect = board.Find(button);
    auto* pause = board.Find("按钮4");
    const quellon::Action action{quellon::Action::Kind::Effect, quellon::ui::FindControl(button)};
    quellon::qt::RemoteServer remote([&](const quellon::Action& a) { board.window.RunAction(a); },
                                     nullptr);
    if (!remote.Listen(quellon::os::RemoteName())) {
        std::fprintf(stderr, "another board of this user's runs: --play would go there\n");
        return 1;
    }
    Wait(300);  // the shortcuts file is read
    if (!board.window.Shortcuts()
             .Set(action, QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_1))
             .isEmpty())
        return 1;
    auto click = [&] { QTest::mouseClick(effect, Qt::LeftButton); };
    auto silence = [&] { QTest::mouseClick(pause, Qt::LeftButton); };
    auto key = [&] {
        QTest::keyClick(&board.window, Qt::Key_1, Qt::ControlModifier | Qt::AltModifier);
    };
    auto heard = [&] { listener->activated(std::string(action.Name())); };
    std::vector<pid_t> started;
    auto play = [&] {
        const std::string caption(action.Name());
        char* const args[] = {const_cast<char*>(program), const_cast<char*>("--play"),
                              const_cast<char*>(caption.c_str()), nullptr};
        pid_t pid = 0;
        if (posix_spawn(&pid, program, nullptr, nullptr, args, environ) == 0)
            started.push_back(pid);
    };
    click();
    Wait(500);
    Row("board: click", Measure(monitor, 50, silence, click));
    Row("board: its shortcut pressed in the window", Measure(monitor, 50, silence, key));
    Row("board: its shortcut from another window (from the listener on)",
        Measure(monitor, 50, silence, heard));
    Row("board: `quellon --play` started", Measure(monitor, 30, silence, play));
    for (const pid_t pid : started) waitpid(pid, nullptr, 0);
    return 0;
}

int QtPlayer(Monitor& monitor, const std::string& folder, const char* button,
             const std::string& song) {
    // What a Qt developer would write: one QMediaPlayer, a source per click, play().
    QMediaPlayer player;
    QAudioOutput output;
    player.setAudioOutput(&output);
    QPushButton effect(QStringLiteral("effect")), music(QStringLiteral("music"));
    const quellon::ui::Control* control = quellon::ui::FindControl(button);
    if (control == nullptr) return 2;
    const QString clip = QString::fromStdString(folder + "/" + quellon::ui::ClipFileName(*control));
    // stop() first, so that the same file starts again from its beginning.
    QObject::connect(&effect, &QPushButton::clicked, [&] {
        player.stop();
        player.setSource(QUrl::fromLocalFile(clip));
        player.play();
    });
    QObject::connect(&music, &QPushButton::clicked, [&] {
        player.stop();
        player.setSource(QUrl::fromLocalFile(QString::fromStdString(song)));
        player.play();
    });
    auto silence = [&] { player.pause(); };
    auto click = [&] { QTest::mouseClick(&effect, Qt::LeftButton); };
    click();
    Wait(1000);
    Row("QMediaPlayer: short clip", Measure(monitor, 100, silence, click));
    Row("QMediaPlayer: 5-minute song",
        Measure(monitor, 100, silence, [&] { QTest::mouseClick(&music, Qt::LeftButton); }));
    return 0;
}

int Paplay(Monitor& monitor, const std::string& wav) {
    std::vector<pid_t> children;
    auto click = [&] {
        const char* args[] = {"paplay", wav.c_str(), nullptr};
        pid_t pid = 0;
        if (posix_spawnp(&pid, "paplay", nullptr, nullptr, const_cast<char**>(args), environ) == 0)
            children.push_back(pid);
    };
    auto silence = [&] {
        for (pid_t pid : children) waitpid(pid, nullptr, 0);
        children.clear();
    };
    Row("paplay: one process per click", Measure(monitor, 100, silence, click));
    silence();
    return 0;
}

// The CPU the program and the sound server use over 20 s of silence, after one sound and a few
// seconds of quiet; the event loop runs as the window's would.
int Idle(const std::string& kind, const std::string& folder, const char* button, int server) {
    std::unique_ptr<quellon::audio::AudioEngine> audio;
    std::unique_ptr<RealBoard> board;
    std::unique_ptr<QWidget> bare;
    std::unique_ptr<QMediaPlayer> player;
    std::unique_ptr<QAudioOutput> output;
    if (kind == "board" || kind == "board-kept-open") {
        // The second: as the board was before it closed its device when idle.
        quellon::audio::DeviceSettings settings;
        if (kind == "board-kept-open")
            settings.timings.closeWhenIdle = std::chrono::milliseconds(0);
        audio = std::make_unique<quellon::audio::AudioEngine>(settings);
        board = std::make_unique<RealBoard>(folder, *audio);
        board->window.show();
        Wait(300);
        QTest::mouseClick(board->Find(button), Qt::LeftButton);
    } else if (kind == "qt") {
        player = std::make_unique<QMediaPlayer>();
        output = std::make_unique<QAudioOutput>();
        player->setAudioOutput(output.get());
        const auto* control = quellon::ui::FindControl(button);
        player->setSource(QUrl::fromLocalFile(
            QString::fromStdString(folder + "/" + quellon::ui::ClipFileName(*control))));
        player->play();
    } else {
        bare = std::make_unique<QWidget>();
        bare->resize(764, 688);
        bare->show();
    }
    QTimer::singleShot(6000, [] { QApplication::quit(); });
    QApplication::exec();  // the sound and a few seconds of quiet
    const double own0 = OwnCpuSeconds(), server0 = ProcessCpuSeconds(server);
    QTimer::singleShot(20000, [] { QApplication::quit(); });
    QApplication::exec();
    const double own = OwnCpuSeconds() - own0, serverCpu = ProcessCpuSeconds(server) - server0;
    const char* label = kind == "board"             ? "the board"
                        : kind == "board-kept-open" ? "the board, its device kept open (as before)"
                        : kind == "qt"              ? "QMediaPlayer"
                                                    : "a bare Qt window";
    std::printf("IDLE\t%s\t%.2f\t%.2f\n", label, 100 * own / 20, 100 * serverCpu / 20);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    QApplication app(argc, argv);
    if (mode == "idle" && argc >= 6) return Idle(argv[2], argv[3], argv[4], std::stoi(argv[5]));
    Monitor monitor;
    if (!monitor.ok()) {
        std::fprintf(stderr, "no PulseAudio monitor to record\n");
        return 1;
    }
    if (mode == "floor") return Floor(monitor);
    if (mode == "board" && argc >= 6) return Board(monitor, argv[2], argv[3], argv[4], argv[5]);
    if (mode == "room" && argc >= 4) return Room(monitor, argv[2], argv[3]);
    if (mode == "keys" && argc >= 5) return Keys(monitor, argv[2], argv[3], argv[4]);
    if (mode == "qt" && argc >= 5) return QtPlayer(monitor, argv[2], argv[3], argv[4]);
    if (mode == "paplay" && argc >= 3) return Paplay(monitor, argv[2]);
    std::fprintf(stderr, "usage: see the top of bench/latency_compare.cpp\n");
    return 2;
}
