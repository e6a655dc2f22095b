#include "core/musiclist/musiclist.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/app/paths.h"
#include "fakes.h"

namespace quellon {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace quellon::testing;

#ifdef _WIN32
constexpr const char* kMusicDir = "D:\\歌曲\\";
#else
constexpr const char* kMusicDir = "/home/host/歌曲/";
#endif

struct MusicList : ::testing::Test {
    CallLog log;
    RecordingPlayer player{log};
    FixedDirectory dir{"/opt/board"};
    MemoryFileSystem files;
    Utf8CodePage codePage;
    FakeListBox list;
    FakeDialog dialog;
    MusicListPorts ports{dir, files, codePage, list};
    const std::string ini = ProgramFilePath("/opt/board", "music.ini", kHostPaths);

    void Add(const std::string& name) {
        dialog.path = kMusicDir + name;
        AddMusicFile(ports, dialog);
    }
    void Select(int i) { list.selected = i; }
};

TEST_F(MusicList, LoadWithoutAFileIsEmptyAndCreatesNothing) {
    list.AddItem("stale", "stale");
    LoadMusicList(ports);
    EXPECT_THAT(list.items, IsEmpty());
    EXPECT_FALSE(files.Exists(ini));
}

TEST_F(MusicList, LoadTwiceGivesTheSameList) {
    files.files[ini] = "[音乐]\r\na.mp3=/a.mp3\r\nb.wav=/b.wav\r\n";
    LoadMusicList(ports);
    LoadMusicList(ports);
    EXPECT_THAT(list.Texts(), ElementsAre("a.mp3", "b.wav"));
}

TEST_F(MusicList, FirstAddCreatesTheFileAndListsTheName) {
    Add("开场曲.mp3");
    EXPECT_EQ(dialog.filter, "MP3/WAV||*.mp3;*.wav");
    EXPECT_EQ(files.files[ini],
              std::string("[音乐]\r\n开场曲.mp3=") + kMusicDir + "开场曲.mp3\r\n");
    EXPECT_THAT(list.Texts(), ElementsAre("开场曲.mp3"));
    EXPECT_EQ(list.selected, -1);
}

TEST_F(MusicList, CancelTouchesNothing) {
    dialog.confirm = false;
    list.AddItem("kept", "kept");
    AddMusicFile(ports, dialog);
    EXPECT_EQ(dialog.shown, 1);
    EXPECT_FALSE(files.Exists(ini));
    EXPECT_EQ(files.writes, 0);
    EXPECT_THAT(list.Texts(), ElementsAre("kept"));
}

TEST_F(MusicList, TheSameNameAgainKeepsOneItemWithTheNewPath) {
    dialog.path = "/one/song.mp3";
    AddMusicFile(ports, dialog);
    dialog.path = "/two/song.mp3";
    AddMusicFile(ports, dialog);
    EXPECT_THAT(list.Texts(), ElementsAre("song.mp3"));
    Select(0);
    PlayMusicEntry(ports, player);
    EXPECT_THAT(log.calls, ElementsAre("Open /two/song.mp3", "Play -1"));
}

TEST_F(MusicList, NamesWithEqualsOrALeadingBracketStayWholeAndPlayable) {
    for (const std::string name : {"a=b.mp3", "[Live] x.mp3", "x=y=z.wav"}) {
        SCOPED_TRACE(name);
        files.files.clear();
        log.calls.clear();
        Add(name);
        Add(name);
        ASSERT_EQ(list.items.size(), 1u);
        EXPECT_EQ(list.items[0].text, EntryNameFor(name, kHostPaths));
        Select(0);
        PlayMusicEntry(ports, player);
        EXPECT_THAT(log.calls, ElementsAre("Open " + (kMusicDir + name), "Play -1"));
        Select(0);
        DeleteMusicEntry(ports);
        EXPECT_THAT(list.items, IsEmpty());
        EXPECT_EQ(files.files[ini], "[音乐]\r\n");
    }
    EXPECT_EQ(EntryNameFor("/m/a=b.mp3", kHostPaths), "a＝b.mp3");
    EXPECT_EQ(EntryNameFor("/m/[Live] x.mp3", kHostPaths), "［Live] x.mp3");
    EXPECT_EQ(EntryNameFor("/m/x[1].mp3", kHostPaths), "x[1].mp3");
}

TEST_F(MusicList, PathsWithLineBreaksAreNotStored) {
    dialog.path = "/m/evil\r\n[音乐]\r\nx.mp3";
    AddMusicFile(ports, dialog);
    EXPECT_FALSE(files.Exists(ini));
}

TEST_F(MusicList, DeleteForgetsTheSelectedEntryOnly) {
    files.files[ini] = "[音乐]\r\na.mp3=/a.mp3\r\nb.mp3=/b.mp3\r\n";
    LoadMusicList(ports);
    Select(1);
    DeleteMusicEntry(ports);
    EXPECT_EQ(files.files[ini], "[音乐]\r\na.mp3=/a.mp3\r\n");
    EXPECT_THAT(list.Texts(), ElementsAre("a.mp3"));
}

TEST_F(MusicList, NothingSelected) {
    const std::string file = "[音乐]\r\na.mp3=/a.mp3\r\n";
    files.files[ini] = file;
    LoadMusicList(ports);
    DeleteMusicEntry(ports);
    EXPECT_EQ(files.files[ini], file);
    EXPECT_THAT(list.Texts(), ElementsAre("a.mp3"));
    PlayMusicEntry(ports, player);
    EXPECT_THAT(log.calls, ElementsAre("Open ", "Play -1"));
}

TEST_F(MusicList, AnItemOfAnotherSectionIsShownButNotPlayedOrDeleted) {
    const std::string file = "[音乐]\r\na=/a\r\n[别的]\r\nb=/b\r\n";
    files.files[ini] = file;
    LoadMusicList(ports);
    Select(1);
    PlayMusicEntry(ports, player);
    EXPECT_THAT(log.calls, ElementsAre("Open ", "Play -1"));
    Select(1);
    DeleteMusicEntry(ports);
    EXPECT_EQ(files.files[ini], file);
}

TEST_F(MusicList, AFailedWriteChangesNothing) {
    const std::string file = "[音乐]\r\na.mp3=/a.mp3\r\n";
    files.files[ini] = file;
    files.failWrites = true;
    Add("b.mp3");
    LoadMusicList(ports);
    Select(0);
    DeleteMusicEntry(ports);
    EXPECT_EQ(files.files[ini], file);
    EXPECT_THAT(list.Texts(), ElementsAre("a.mp3"));
}

TEST(ToolkitFilter, TurnsTheFilterTextIntoTheDialogs) {
    EXPECT_EQ(ToolkitFilter("MP3/WAV||*.mp3;*.wav"), "MP3/WAV (*.mp3 *.wav)");
    EXPECT_EQ(ToolkitFilter("Music|*.mp3|All|*.*"), "Music (*.mp3);;All (*.*)");
    EXPECT_EQ(ToolkitFilter(""), "");
}

}  // namespace
}  // namespace quellon
