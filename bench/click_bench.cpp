// Click to sound on the real window and the real SDL player, heard through the post-mix tap:
// from the click event to the first period in which the mixer produced a non-silent sample.
// Then 1,000 clicks at 20 a second: late audio periods and memory growth.
//
// Usage: click_bench <program folder with clips> <short clip button> <long song path>
// (SDL_AUDIODRIVER=dummy or disk; QT_QPA_PLATFORM=offscreen works)
#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/ui/layout.h"
#include "platform/audio/engine.h"
#include "platform/embedded.h"
#include "platform/os/os.h"
#include "platform/qt/adapters.h"
#include "platform/qt/main_window.h"
#include "real_board.h"
#include "stats.h"

namespace {

using Clock = std::chrono::steady_clock;

// Time of the first loud period since Arm(), and the gaps between periods.
class Tap : public quellon::audio::PostMixTap {
  public:
    void OnMixed(std::span<const std::int16_t> s) override {
        const auto now = Clock::now().time_since_epoch().count();
        const auto last = last_.exchange(now);
        if (last != 0) maxGap_.store(std::max(maxGap_.load(), now - last));
        if (heard_.load() != 0) return;
        for (auto v : s)
            if (v > 300 || v < -300) {
                heard_.store(now);
                return;
            }
    }
    void Arm() { heard_.store(0); }
    long long Heard() const { return heard_.load(); }
    long long TakeMaxGap() { return maxGap_.exchange(0); }

  private:
    std::atomic<long long> heard_{1}, last_{0}, maxGap_{0};
};

long RssKb() {
    std::ifstream in("/proc/self/status");
    std::string key;
    long value = 0;
    while (in >> key) {
        if (key == "VmRSS:") {
            in >> value;
            return value;
        }
        in.ignore(1 << 10, '\n');
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: click_bench <program folder> <button> <song>\n");
        return 2;
    }
    QApplication app(argc, argv);
    Tap tap;  // outlives the engine that feeds it
    quellon::audio::DeviceSettings settings;
    settings.tap = &tap;
    quellon::audio::AudioEngine audio(settings);
    RealBoard board(argv[1], audio);
    auto& window = board.window;
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    const double periodMs = 1000.0 * audio.settings().frames / audio.settings().frequency;

    auto* effect = board.Find(argv[2]);
    auto* pause = board.Find("按钮4");
    auto* list = board.Find<QListWidget>("列表框1");
    board.AddMusic(argv[3]);
    if (!effect || !pause || list->count() == 0) {
        std::fprintf(stderr, "controls not found\n");
        return 1;
    }

    auto clickToSound = [&](auto click) {
        // One click first, unmeasured: the output stream starts with the first sound.
        click();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::vector<double> ms;
        for (int i = 0; i < 100; ++i) {
            QTest::mouseClick(pause, Qt::LeftButton);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            tap.Arm();
            const auto t0 = Clock::now();
            click();
            while (tap.Heard() == 0 && Clock::now() - t0 < std::chrono::seconds(2))
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            ms.push_back((tap.Heard() - t0.time_since_epoch().count()) / 1e6);
        }
        return Summarise(ms);
    };
    const MedianMax shortClip = clickToSound([&] { QTest::mouseClick(effect, Qt::LeftButton); });
    const MedianMax song = clickToSound([&] { board.PlayFirstMusic(); });

    // The driver's own pacing first: two idle seconds.
    QTest::mouseClick(pause, Qt::LeftButton);
    tap.TakeMaxGap();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double idleGap = tap.TakeMaxGap() / 1e6;

    // 1,000 clicks at 20 a second.
    const long rssBefore = RssKb();
    tap.TakeMaxGap();
    std::vector<QPushButton*> buttons;
    for (const auto& row : quellon::ui::Controls())
        if (quellon::ui::IsEffectButton(row))
            buttons.push_back(window.findChild<QPushButton*>(quellon::qt::ToQString(row.name)));
    int late = 0;
    double worstGap = 0;
    for (int i = 0; i < 1000; ++i) {
        QTest::mouseClick(buttons[static_cast<std::size_t>(i) % buttons.size()], Qt::LeftButton);
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const double gap = tap.TakeMaxGap() / 1e6;
        worstGap = std::max(worstGap, gap);
        if (gap > 2 * periodMs) ++late;
    }
    const long rssAfter = RssKb();

    std::printf("audio period: %.2f ms (%d frames at %d Hz)\n\n", periodMs, audio.settings().frames,
                audio.settings().frequency);
    std::printf("| click to first sound | median (ms) | max (ms) |\n|---|---|---|\n");
    std::printf("| short clip (button %s) | %.2f | %.2f |\n", argv[2], shortClip.median,
                shortClip.max);
    std::printf("| %.1f MB song, double-click in the list | %.2f | %.2f |\n",
                std::ifstream(argv[3], std::ios::ate | std::ios::binary).tellg() / 1048576.0,
                song.median, song.max);
    std::printf("\nidle: longest gap between periods %.2f ms\n", idleGap);
    std::printf(
        "1,000 clicks at 20/s: in %d of the 50 ms stretches after a click a period came "
        "later than two periods after the one before; longest gap %.2f ms; resident "
        "memory %ld KB before, %ld KB after (%+ld KB)\n",
        late, worstGap, rssBefore, rssAfter, rssAfter - rssBefore);
    return 0;
}
