// Click to sound, measured outside the player: both players play into a PulseAudio null sink
// whose monitor this program records, stamping every captured block on arrival. The time from
// the click to the first loud block is the same measure for both; the capture's own latency is
// in both figures alike.
//
// Usage: latency_compare <sdl|qt> <program folder with clips> <button> <song>
// Needs a PulseAudio server with a null sink as the default sink (see bench/README.md).
#include <pulse/simple.h>

#include <QApplication>
#include <QAudioOutput>
#include <QListWidget>
#include <QMediaPlayer>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/ui/layout.h"
#include "platform/audio/sdl_player.h"
#include "platform/embedded.h"
#include "platform/os/os.h"
#include "platform/qt/adapters.h"
#include "platform/qt/main_window.h"
#include "real_board.h"
#include "stats.h"

namespace {

using Clock = std::chrono::steady_clock;

long long Now() { return Clock::now().time_since_epoch().count(); }

// Records the default sink's monitor in small blocks; remembers when it last heard sound.
class Monitor {
  public:
    Monitor() {
        const pa_sample_spec spec{PA_SAMPLE_S16LE, 44100, 2};
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<std::uint32_t>(-1);
        attr.fragsize = kFrames * 4;
        int error = 0;
        pa_ = pa_simple_new(nullptr, "latency_compare", PA_STREAM_RECORD, "@DEFAULT_MONITOR@",
                            "monitor", &spec, nullptr, &attr, &error);
        if (pa_) thread_ = std::thread([this] { Run(); });
    }
    ~Monitor() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (pa_) pa_simple_free(pa_);
    }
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

// Waits in the event loop, as the window would.
void Wait(int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// 100 rounds of: silence, a click, the time until the monitor hears it.
template <typename Silence, typename Click>
MedianMax Measure(Monitor& monitor, Silence silence, Click click) {
    // One click first, unmeasured: the output stream starts with the first sound.
    click();
    Wait(500);
    std::vector<double> ms;
    for (int i = 0; i < 100; ++i) {
        silence();
        for (int w = 0; w < 200 && Now() - monitor.LastLoud() < 150'000'000; ++w) Wait(5);
        monitor.Arm();
        const long long t0 = Now();
        click();
        while (monitor.Heard() == 0 && Now() - t0 < 3'000'000'000) Wait(0);
        // A click never heard counts as the three seconds waited for it.
        ms.push_back(monitor.Heard() == 0 ? 3000.0 : (monitor.Heard() - t0) / 1e6);
    }
    return Summarise(ms);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: latency_compare <sdl|qt> <folder> <button> <song>\n");
        return 2;
    }
    QApplication app(argc, argv);
    Monitor monitor;
    if (!monitor.ok()) {
        std::fprintf(stderr, "no PulseAudio monitor to record\n");
        return 1;
    }
    const std::string mode = argv[1], folder = argv[2], song = argv[4];
    MedianMax shortClip, longSong;

    if (mode == "sdl") {
        quellon::audio::SdlAudio audio;
        RealBoard board(folder, audio);
        board.window.show();
        auto* effect = board.Find(argv[3]);
        auto* pause = board.Find("按钮4");
        board.AddMusic(song);
        Wait(500);
        auto silence = [&] { QTest::mouseClick(pause, Qt::LeftButton); };
        shortClip = Measure(monitor, silence, [&] { QTest::mouseClick(effect, Qt::LeftButton); });
        longSong = Measure(monitor, silence, [&] { board.PlayFirstMusic(); });
    } else {
        // What a Qt developer would write: one QMediaPlayer, a source per click, play().
        QMediaPlayer player;
        QAudioOutput output;
        player.setAudioOutput(&output);
        QPushButton effect(QStringLiteral("effect")), music(QStringLiteral("music"));
        const quellon::ui::Control* button = quellon::ui::FindControl(argv[3]);
        if (button == nullptr) return 2;
        const QString clip =
            QString::fromStdString(folder + "/" + quellon::ui::ClipFileName(*button));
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
        Wait(500);
        auto silence = [&] { player.pause(); };
        shortClip = Measure(monitor, silence, [&] { QTest::mouseClick(&effect, Qt::LeftButton); });
        longSong = Measure(monitor, silence, [&] { QTest::mouseClick(&music, Qt::LeftButton); });
    }
    std::printf("| %s | %.1f | %.1f | %.1f | %.1f |\n",
                mode == "sdl" ? "Quellon (SDL2_mixer, 256-frame period)" : "QMediaPlayer (Qt 6.4)",
                shortClip.median, shortClip.max, longSong.median, longSong.max);
    return 0;
}
