// What waits until the window has been painted, and that nothing is lost by waiting.
#include <gtest/gtest.h>

#include <QTest>
#include <QWidget>
#include <string>
#include <vector>

#include "platform/qt/adapters.h"
#include "platform/qt/deferred_player.h"

namespace quellon::qt {
namespace {

// Static members record every engine constructed and every call made, by name. The test resets
// them at the start of each round.
struct CountingEngine {
    static inline int made = 0;
    static inline std::vector<std::string> calls;
    CountingEngine() { ++made; }
    void Open(std::string_view path) { calls.push_back("Open " + std::string(path)); }
    void OpenClip(std::span<const std::string>, std::string_view name) {
        calls.push_back("OpenClip " + std::string(name));
    }
    void Play() { calls.push_back("Play"); }
    void Pause() { calls.push_back("Pause"); }
    void SetVolume(int l, int r) { calls.push_back("SetVolume " + std::to_string(l + r)); }
    void PlayClip(std::span<const std::string>, std::string_view name) {
        calls.push_back("PlayClip " + std::string(name));
    }
    void Stop() { calls.push_back("Stop"); }
};

TEST(StartUp, TheEngineIsMadeOnceAtStartOrAtTheFirstCallThatComesSooner) {
    // Runs twice: once with calls arriving before Start, once with Start first.
    for (const bool callFirst : {false, true}) {
        CountingEngine::made = 0;
        CountingEngine::calls.clear();
        DeferredPlayer<CountingEngine> player;
        EXPECT_EQ(CountingEngine::made, 0) << "nothing before it is asked for";
        if (callFirst) {
            player.Open("/clips/a.mp3");
            player.Play();
        }
        player.Start();
        // A second Start, and a call after it, must not construct another engine.
        player.Start();
        player.PlayClip(std::vector<std::string>{"/clips"}, "b.mp3");
        EXPECT_EQ(CountingEngine::made, 1);
        if (callFirst) {
            EXPECT_EQ(CountingEngine::calls,
                      (std::vector<std::string>{"Open /clips/a.mp3", "Play", "PlayClip b.mp3"}))
                << "a call before the start is carried out, not dropped";
        }
    }
}

TEST(StartUp, WorkAfterTheFirstPaintRunsOnceAfterIt) {
    QWidget window;
    window.resize(200, 100);
    int runs = 0;
    bool paintedBefore = false;
    // Records any paint event. It returns false, so the event still reaches the window and
    // painting happens.
    struct PaintSeen : QObject {
        bool* seen;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Paint) *seen = true;
            return false;
        }
    } seen;
    seen.seen = &paintedBefore;
    window.installEventFilter(&seen);
    AfterFirstPaint(window, [&] {
        ++runs;
        EXPECT_TRUE(paintedBefore);
    });
    // Events are processed before the window is shown, so a run that didn't wait for painting
    // would show up here.
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 0) << "not before the window is shown";
    window.show();
    // Polls with event processing until the callback has run once.
    QTRY_COMPARE(runs, 1);
    window.repaint();
    window.update();
    // A forced repaint and a queued update both paint again, and the callback must not run a
    // second time.
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1) << "once";
}

}  // namespace
}  // namespace quellon::qt
