// Start to first painted window: the board (skin applied, its music list loaded) against a bare
// Qt window of the same size, and the peak memory of each.
// Usage: startup_bench <board|bare> <launch time, ns since the epoch> <program folder>
// (bench/startup.sh runs it repeatedly under Xvfb and summarises.)
#include <sys/resource.h>

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/audio/sdl_player.h"
#include "platform/embedded.h"
#include "platform/os/os.h"
#include "platform/qt/adapters.h"
#include "platform/qt/main_window.h"
#include "scripted_ports.h"

namespace {

// Quits once the first paint of the window has been handled and flushed.
class FirstPaint : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !seen_) {
            seen_ = true;
            QTimer::singleShot(0, [] { QApplication::quit(); });
        }
        return false;
    }

  private:
    bool seen_ = false;
};

long long NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const std::string mode = argv[1];
    const long long launched = std::stoll(argv[2]);
    QApplication app(argc, argv);
    FirstPaint firstPaint;
    std::unique_ptr<QWidget> window;

    quellon::testing::FixedDirectory dir(argv[3]);
    auto files = quellon::os::MakeFileSystem();
    auto codePage = quellon::os::MakeGb18030CodePage();
    auto kit = quellon::os::MakeSkinKitLoader(quellon::assets::KitImage());
    std::unique_ptr<quellon::audio::SdlAudio> audio;
    quellon::qt::DesktopUrlOpener urls;
    if (mode == "board") {
        audio = std::make_unique<quellon::audio::SdlAudio>();
        window = std::make_unique<quellon::qt::MainWindow>(
            quellon::qt::Services{dir, *files, *codePage, *audio, *audio, *kit, urls,
                                  quellon::assets::KitImage(), quellon::assets::SkinTable()});
    } else {
        window = std::make_unique<QWidget>();
        window->resize(764, 688);
    }
    window->installEventFilter(&firstPaint);
    window->show();
    QApplication::exec();
    const long long painted = NowNs();
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%s %.1f %ld\n", mode.c_str(), (painted - launched) / 1e6, usage.ru_maxrss);
    return 0;
}
