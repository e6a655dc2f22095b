// Start to first painted window: the board (skin applied, its music list loaded) against a bare
// Qt window of the same size, and the peak memory of each. Built three times: as startup_bench,
// the board as main() makes it; as bare_window_bench, a QWidget in a program linked with Qt
// Widgets alone; as controls_window_bench, the board's 102 controls alone, with their captions
// and fonts, and no skin, music list, banners or sound libraries: what the board cannot leave out
// of its first picture.
// Usage: startup_bench|bare_window_bench|controls_window_bench <launch time, ns since the epoch>
//        <program folder>
// (bench/startup.sh runs them in turn under Xvfb, or the Windows builds under Wine, and
// summarises.)
#ifdef _WIN32
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>
#else
#include <sys/resource.h>
#endif

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#ifdef QUELLON_CONTROLS_ONLY
#include "core/ui/layout.h"
#include "platform/qt/adapters.h"
#include "platform/qt/main_window.h"
#elif !defined(QUELLON_BARE_WINDOW)
#include "platform/audio/engine.h"
#include "platform/embedded.h"
#include "platform/os/os.h"
#include "platform/qt/adapters.h"
#include "platform/qt/deferred_player.h"
#include "platform/qt/main_window.h"
#include "scripted_ports.h"
#endif

namespace {

long long NowNs();

// Quits once the first paint of the window has been handled and flushed, and says when: before
// whatever the program itself queued to run after its first paint.
class FirstPaint : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, [this] {
                painted = NowNs();
                QApplication::quit();
            });
        }
        return false;
    }

    long long painted = 0;

  private:
    bool seen_ = false;
};

long PeakMemoryKb() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
#else
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
#endif
}

long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const long long launched = std::stoll(argv[1]);
    QApplication app(argc, argv);
    const long long applicationMade = NowNs();
    FirstPaint firstPaint;
#ifdef QUELLON_BARE_WINDOW
    const char* mode = "bare";
    auto window = std::make_unique<QWidget>();
    window->resize(764, 688);
#elif defined(QUELLON_CONTROLS_ONLY)
    const char* mode = "controls";
    quellon::qt::SetApplicationFont();
    auto window = std::make_unique<QWidget>();
    window->setFixedSize(764, 688);
    std::vector<QWidget*> frames;  // drawn beneath the buttons inside them, as on the board
    for (const auto& row : quellon::ui::Controls()) {
        QWidget* control = quellon::qt::MakeControl(row, *window);
        if (row.kind == quellon::ui::Kind::GroupFrame) frames.push_back(control);
    }
    for (QWidget* frame : frames) frame->lower();
#else
    const char* mode = "board";
    quellon::qt::SetApplicationFont();  // as main() does
    auto dir = std::make_shared<quellon::testing::FixedDirectory>(argv[2]);
    std::shared_ptr<quellon::FileSystem> files = quellon::os::MakeFileSystem();
    std::shared_ptr<const quellon::CodePage> codePage = quellon::os::MakeGb18030CodePage();
    auto kit = quellon::os::MakeSkinKitLoader(quellon::assets::KitImage());
    quellon::qt::DeferredPlayer<quellon::audio::AudioEngine> audio;
    quellon::qt::DesktopUrlOpener urls;
    auto window = std::make_unique<quellon::qt::MainWindow>(
        quellon::qt::Services{dir, files, codePage, audio, audio, *kit, urls,
                              quellon::assets::KitImage(), quellon::assets::SkinTable()});
#endif
#if !defined(QUELLON_BARE_WINDOW) && !defined(QUELLON_CONTROLS_ONLY)
    // As main() does; this program ends at the first paint, before that work would run.
    quellon::qt::AfterFirstPaint(*window, [&audio] {
        audio.Start();
        quellon::qt::InstallQtTranslations();
    });
#endif
    const long long windowMade = NowNs();
    window->installEventFilter(&firstPaint);
    window->show();
    QApplication::exec();
    const long long painted = firstPaint.painted;
    // Mode, start to first paint (ms), peak memory (KB), then where the time went (ms): to the
    // application object, to the window built, to its first paint.
    std::printf("%s %.1f %ld %.1f %.1f %.1f\n", mode, (painted - launched) / 1e6, PeakMemoryKb(),
                (applicationMade - launched) / 1e6, (windowMade - applicationMade) / 1e6,
                (painted - windowMade) / 1e6);
    return 0;
}
