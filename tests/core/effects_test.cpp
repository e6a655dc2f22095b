#include "core/effects/effects.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/app/paths.h"
#include "fakes.h"

namespace quellon {
namespace {

using ::testing::ElementsAre;
using namespace quellon::testing;

std::string InProgram(std::string_view name) {
    return ProgramFilePath("/opt/board", name, kHostPaths);
}

struct Fixture : ::testing::Test {
    CallLog log;
    RecordingPlayer player{log};
    FixedDirectory dir{"/opt/board"};
    MemoryFileSystem files;
    ClipPorts Clips() { return {dir, files}; }
};

using Effects = Fixture;

TEST_F(Effects, PlayEffectOpensTheClipBesideTheProgramThenPlays) {
    PlayEffect(Clips(), player, "Crazy Frog - 特效音效.mp3");
    EXPECT_THAT(log.calls,
                ElementsAre("Open " + InProgram("Crazy Frog - 特效音效.mp3"), "Play -1"));
}

TEST_F(Effects, DirectClipSoundsApartThenThePlayerPlaysWithoutOpen) {
    PlayEffectDirect(Clips(), player, player);
    EXPECT_THAT(log.calls, ElementsAre("PlayMp3 1 " + InProgram("恐怖笛声.mp3"), "Play -1"));
}

TEST_F(Effects, ClipsMissingBesideAnInstalledProgramComeFromTheDataFolder) {
    dir.facts.dataDir = "/home/ann/.local/share/quellon";
    files.files[ProgramFilePath(dir.facts.dataDir, "恐怖笛声.mp3", kHostPaths)] = "";
    files.files[ProgramFilePath(dir.facts.dataDir, "开枪.mp3", kHostPaths)] = "";
    files.files[InProgram("开枪.mp3")] = "";
    PlayEffectDirect(Clips(), player, player);
    PlayEffect(Clips(), player, "开枪.mp3");
    EXPECT_THAT(log.calls, ElementsAre("PlayMp3 1 " + ProgramFilePath(dir.facts.dataDir,
                                                                      "恐怖笛声.mp3", kHostPaths),
                                       "Play -1", "Open " + InProgram("开枪.mp3"), "Play -1"));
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
