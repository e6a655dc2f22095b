#include "core/effects/effects.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes.h"

namespace quellon {
namespace {

using ::testing::ElementsAre;
using namespace quellon::testing;

struct Fixture : ::testing::Test {
    CallLog log;
    RecordingPlayer player{log};
    FixedDirectory dir{"/opt/board", kPosixPaths};  // the same folders on every system
};

using Effects = Fixture;

// A click hands the player the clip's name and the folders to look in, in their order; the
// player looks, so that the window's thread never waits on a folder that stops answering.
TEST_F(Effects, AClickHandsOverTheClipsNameAndTheFoldersInOrder) {
    const std::string data = "/home/ann/.local/share/quellon";
    for (const bool withData : {false, true}) {
        log.calls.clear();
        dir.facts.dataDir = withData ? data : "";
        // The user's folders first, then the default set beside the program and in its prefix.
        const std::string folders = "/opt/board|" + (withData ? data + "|" : std::string()) +
                                    "/opt/board/clips|/opt/share/quellon/clips|";
        PlayEffect(dir, player, "Crazy Frog - 特效音效.mp3");
        PlayEffectDirect(dir, player, player);
        EXPECT_THAT(log.calls, ElementsAre("OpenClip " + folders + "Crazy Frog - 特效音效.mp3",
                                           "Play", "PlayClip " + folders + "恐怖笛声.mp3", "Play"))
            << (withData ? "with a data folder" : "without one");
    }
}

TEST_F(Effects, PauseOnlyPauses) {
    PausePlayback(player);
    PausePlayback(player);
    EXPECT_THAT(log.calls, ElementsAre("Pause", "Pause"));
}

struct FixedSlider : Slider {
    int position;
    explicit FixedSlider(int at) : position(at) {}
    int Position() const override { return position; }
};

TEST_F(Effects, VolumeIsThePositionLessOne) {
    const struct {
        int position;
        const char* call;
    } cases[] = {{0, "SetVolume -1 -1"},
                 {1, "SetVolume 0 0"},
                 {50, "SetVolume 49 49"},
                 {100, "SetVolume 99 99"}};
    for (const auto& c : cases) {
        log.calls.clear();
        ApplyVolume(FixedSlider(c.position), player);
        EXPECT_THAT(log.calls, ElementsAre(c.call)) << c.position;
    }
}

TEST(Paths, FileNameOfAPathUnderEachSystemsRules) {
    const struct {
        const PathRules& rules;
        std::string_view path, name;
    } cases[] = {
        {kPosixPaths, "plain.mp3", "plain.mp3"},
        {kWindowsPaths, "plain.mp3", "plain.mp3"},
        {kWindowsPaths, "D:\\歌曲\\开场曲.mp3", "开场曲.mp3"},
        {kWindowsPaths, "D:/music/a b.wav", "a b.wav"},
        {kPosixPaths, "/home/u/歌曲/开场曲.mp3", "开场曲.mp3"},
        {kPosixPaths, "/home/u/a\\b.mp3", "a\\b.mp3"},  // a backslash is part of a Linux name
    };
    for (const auto& c : cases) EXPECT_EQ(FileNameOf(c.path, c.rules), c.name) << c.path;
    EXPECT_EQ(ProgramFilePath("D:\\板", "music.ini", kWindowsPaths), "D:\\板\\music.ini");
    EXPECT_EQ(ProgramFilePath("", "music.ini", kWindowsPaths), "")
        << "an unknown folder names nothing";
}

}  // namespace
}  // namespace quellon
