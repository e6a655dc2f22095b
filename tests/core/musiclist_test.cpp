/*
 * Tests MusicBoard, which keeps a list box and music.ini in step: a [音乐] section of name=path
 * lines ending in CR LF. Changes go to the file through a worker, so the window never waits on the
 * file. The fixture wires a recording player, a fake dialog and list, a UTF-8 code page, and
 * in-memory files whose reads and writes stop at a gate, into a board rooted at /opt/board. The
 * list shows each change at once. Settle and WaitWritten wait for the worker, and a finished write
 * leaves the list as the file now reads, so entries added by another copy appear.
 */
#include "core/musiclist/musiclist.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "core/app/paths.h"
#include "fakes.h"
#include "gate.h"
#include "waited.h"

namespace quellon {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace quellon::testing;
using std::chrono::milliseconds;

#ifdef _WIN32
// The trailing separator lets Add join the directory and a file name directly.
constexpr const char* kMusicDir = "D:\\歌曲\\";
#else
constexpr const char* kMusicDir = "/home/host/歌曲/";
#endif

// Files in memory that stop answering while the gate is shut, as a network share does.
class HangingFileSystem : public MemoryFileSystem {
  public:
    Gate gate;
    FileRead ReadAll(const std::string& path, std::size_t maxBytes) const override {
        // Blocks here while the test holds the gate shut, so the worker stalls exactly as on a
        // share that stopped answering.
        gate.Pass();
        return MemoryFileSystem::ReadAll(path, maxBytes);
    }
    bool ReplaceAtomically(const std::string& path, std::string_view bytes) override {
        gate.Pass();
        return MemoryFileSystem::ReplaceAtomically(path, bytes);
    }
};

struct MusicList : ::testing::Test {
    CallLog log;
    RecordingPlayer player{log};
    HangingFileSystem files;
    Utf8CodePage codePage;
    MusicBoard board{"/opt/board", Borrowed<FileSystem>(files), Borrowed<const CodePage>(codePage)};
    FakeListBox& list = board.list;
    FakeDialog& dialog = board.dialog;
    const std::string ini = ProgramFilePath("/opt/board", "music.ini", kHostPaths);

    void Add(const std::string& name) { board.Add(kMusicDir + name); }
    // The log is cleared first, so the result holds only this call's player calls.
    std::vector<std::string> Play(int i) {
        log.calls.clear();
        board.Play(i, player);
        return log.calls;
    }
    // Opening the gate lets a worker still waiting inside ReadAll or ReplaceAtomically go on after
    // the test.
    void TearDown() override { files.gate.Open(); }
};

TEST_F(MusicList, LoadWithoutAFileIsEmptyAndCreatesNothing) {
    // The stale item must vanish even though there is no file to load.
    list.AddItem("stale", "stale");
    board.Load();
    EXPECT_THAT(list.items, IsEmpty());
    EXPECT_FALSE(files.Exists(ini));
}

TEST_F(MusicList, LoadTwiceGivesTheSameList) {
    files.files[ini] = "[音乐]\r\na.mp3=/a.mp3\r\nb.wav=/b.wav\r\n";
    board.Load();
    board.Load();
    EXPECT_THAT(list.Texts(), ElementsAre("a.mp3", "b.wav"));
}

// The file name before the path becomes the entry name, and nothing is selected after the add.
TEST_F(MusicList, FirstAddCreatesTheFileAndListsTheName) {
    Add("开场曲.mp3");
    EXPECT_EQ(dialog.filter, "MP3/WAV: *.mp3 *.wav");
    EXPECT_EQ(files.files[ini],
              std::string("[音乐]\r\n开场曲.mp3=") + kMusicDir + "开场曲.mp3\r\n");
    EXPECT_THAT(list.Texts(), ElementsAre("开场曲.mp3"));
    EXPECT_EQ(list.selected, -1);
}

// The dialog is cancelled. It must be shown once, and neither the file nor the list is touched.
TEST_F(MusicList, CancelTouchesNothing) {
    dialog.confirm = false;
    list.AddItem("kept", "kept");
    AddMusicFile(board.ports, dialog);
    board.Settle();
    EXPECT_EQ(dialog.shown, 1);
    EXPECT_FALSE(files.Exists(ini));
    EXPECT_EQ(files.writes, 0);
    EXPECT_THAT(list.Texts(), ElementsAre("kept"));
}

// The key is the file name alone, so the second add replaces the path, and playing opens
// /two/song.mp3.
TEST_F(MusicList, TheSameNameAgainKeepsOneItemWithTheNewPath) {
    board.Add("/one/song.mp3");
    board.Add("/two/song.mp3");
    EXPECT_THAT(list.Texts(), ElementsAre("song.mp3"));
    EXPECT_THAT(Play(0), ElementsAre("Open /two/song.mp3", "Play"));
}

TEST_F(MusicList, NamesWithEqualsOrALeadingBracketStayWholeAndPlayable) {
    // An '=' would split a name=path line, and a leading '[' would read as a section header. The
    // expectations below show EntryNameFor swapping these for fullwidth forms in the entry name
    // while Play still opens the real path. The item is added twice and must stay single each
    // time.
    for (const std::string name : {"a=b.mp3", "[Live] x.mp3", "x=y=z.wav"}) {
        SCOPED_TRACE(name);
        Add(name);
        Add(name);
        ASSERT_EQ(list.items.size(), 1u);
        EXPECT_EQ(list.items[0].text, EntryNameFor(name, kHostPaths));
        EXPECT_THAT(Play(0), ElementsAre("Open " + (kMusicDir + name), "Play"));
        board.Delete(0);
        EXPECT_THAT(list.items, IsEmpty());
        EXPECT_EQ(files.files[ini], "[音乐]\r\n");
    }
    EXPECT_EQ(EntryNameFor("/m/a=b.mp3", kHostPaths), "a＝b.mp3");
    EXPECT_EQ(EntryNameFor("/m/[Live] x.mp3", kHostPaths), "［Live] x.mp3");
    // Only a leading bracket is swapped, so "x[1].mp3" keeps its bracket.
    EXPECT_EQ(EntryNameFor("/m/x[1].mp3", kHostPaths), "x[1].mp3");
}

TEST_F(MusicList, PathsWithLineBreaksAreNotStored) {
    // A path holding CR LF could add lines or sections to the file, so it is neither written nor
    // listed.
    board.Add("/m/evil\r\n[音乐]\r\nx.mp3");
    EXPECT_FALSE(files.Exists(ini));
    EXPECT_THAT(list.items, IsEmpty());
}

TEST_F(MusicList, DeleteForgetsTheSelectedEntryOnly) {
    files.files[ini] = "[音乐]\r\na.mp3=/a.mp3\r\nb.mp3=/b.mp3\r\n";
    board.Load();
    board.Delete(1);
    EXPECT_EQ(files.files[ini], "[音乐]\r\na.mp3=/a.mp3\r\n");
    EXPECT_THAT(list.Texts(), ElementsAre("a.mp3"));
}

TEST_F(MusicList, NothingSelected) {
    const std::string file = "[音乐]\r\na.mp3=/a.mp3\r\n";
    files.files[ini] = file;
    board.Load();
    // An index of -1 deletes nothing and writes nothing.
    board.Delete(-1);
    EXPECT_EQ(files.files[ini], file);
    EXPECT_EQ(files.writes, 0);
    EXPECT_THAT(list.Texts(), ElementsAre("a.mp3"));
    // With nothing selected, Play still issues Open, with an empty path, and then Play.
    EXPECT_THAT(Play(-1), ElementsAre("Open ", "Play"));
}

TEST_F(MusicList, AnItemOfAnotherSectionIsShownButNotPlayedOrDeleted) {
    const std::string file = "[音乐]\r\na=/a\r\n[别的]\r\nb=/b\r\n";
    files.files[ini] = file;
    board.Load();
    EXPECT_THAT(list.Texts(), ElementsAre("a", "b"));
    // Item 1 lies outside [音乐], so it has no path to play and Delete leaves the file as it was.
    EXPECT_THAT(Play(1), ElementsAre("Open ", "Play"));
    board.Delete(1);
    EXPECT_EQ(files.files[ini], file);
    // A new entry joins its section, before the other one, in the list as in the file.
    Add("c");
    EXPECT_THAT(list.Texts(), ElementsAre("a", "c", "b"));
    EXPECT_EQ(files.files[ini],
              std::string("[音乐]\r\na=/a\r\nc=") + kMusicDir + "c\r\n[别的]\r\nb=/b\r\n");
}

// A write that fails (a read-only list, a full disk) leaves the file as it was; the change
// stays in the list and is written once the file can be written.
TEST_F(MusicList, AFailedWriteIsKeptAndWrittenLater) {
    const std::string file = "[音乐]\r\na.mp3=/a.mp3\r\n";
    files.files[ini] = file;
    board.Load();
    files.failWrites = true;
    // With writes failing, both changes stay queued in the worker, and the list already shows
    // their effect.
    Add("b.mp3");
    board.Delete(0);
    EXPECT_EQ(files.files[ini], file);
    EXPECT_THAT(list.Texts(), ElementsAre("b.mp3"));
    EXPECT_EQ(board.worker.Unwritten(), 2u);

    files.failWrites = false;
    // Once writes work again, the queued add and delete reach the file in order, leaving only
    // b.mp3.
    EXPECT_TRUE(board.WaitWritten());
    EXPECT_EQ(files.files[ini], std::string("[音乐]\r\nb.mp3=") + kMusicDir + "b.mp3\r\n");
    EXPECT_THAT(list.Texts(), ElementsAre("b.mp3"));
}

// Another copy of the program added to the file meanwhile: this copy's next write shows it.
TEST_F(MusicList, WhatAnotherCopyWroteShowsAfterTheNextWrite) {
    files.files[ini] = "[音乐]\r\na.mp3=/a.mp3\r\n";
    board.Load();
    list.selected = 0;
    // The file grows behind the board's back. Writing b.mp3 takes in the current file, so
    // other.mp3 appears between a.mp3 and b.mp3.
    files.files[ini] += "other.mp3=/o.mp3\r\n";
    Add("b.mp3");
    EXPECT_THAT(list.Texts(), ElementsAre("a.mp3", "other.mp3", "b.mp3"));
}

// A file that does not answer (a network share gone quiet): every handler returns at once,
// the list shows each change, and the changes reach the file in order once it answers.
TEST_F(MusicList, TheWindowNeverWaitsOnTheFile) {
    files.files[ini] = "[音乐]\r\na.mp3=/a.mp3\r\n";
    files.gate.Shut();
    milliseconds longest{0};
    // Records the slowest handler. It must stay under kWaited even though every file call is stuck
    // at the gate.
    const auto timed = [&](auto call) {
        const auto start = std::chrono::steady_clock::now();
        call();
        longest = std::max(longest, std::chrono::duration_cast<milliseconds>(
                                        std::chrono::steady_clock::now() - start));
    };
    timed([&] { LoadMusicList(board.ports); });
    for (const char* name : {"b.mp3", "c.mp3", "d.mp3"}) {
        dialog.path = std::string(kMusicDir) + name;
        timed([&] { AddMusicFile(board.ports, dialog); });
    }
    list.selected = 1;
    timed([&] { DeleteMusicEntry(board.ports); });
    list.selected = 0;
    timed([&] { PlayMusicEntry(board.ports, player); });
    EXPECT_LT(longest, quellon::testing::kWaited);
    // The load never finished, so the list holds only this run's changes: b, c and d were added
    // and c, at index 1, was deleted. Play opens b.mp3, the item at index 0.
    EXPECT_THAT(list.Texts(), ElementsAre("b.mp3", "d.mp3"));
    EXPECT_THAT(log.calls, ElementsAre(std::string("Open ") + kMusicDir + "b.mp3", "Play"));
    EXPECT_EQ(files.files[ini], "[音乐]\r\na.mp3=/a.mp3\r\n");

    files.gate.Open();
    // Once the file answers, adding c and then deleting it cancel out, and the file ends as a, b,
    // d.
    EXPECT_TRUE(board.WaitWritten());
    EXPECT_EQ(files.files[ini], std::string("[音乐]\r\na.mp3=/a.mp3\r\nb.mp3=") + kMusicDir +
                                    "b.mp3\r\nd.mp3=" + kMusicDir + "d.mp3\r\n");
    EXPECT_THAT(list.Texts(), ElementsAre("a.mp3", "b.mp3", "d.mp3"));
}

// Closing while the file does not answer: the worker is left to the system, the close returns
// within its patience, and says that a change was not written.
TEST_F(MusicList, ClosingNeverWaitsOnAFileThatDoesNotAnswer) {
    files.gate.Shut();
    dialog.path = "/m/late.mp3";
    AddMusicFile(board.ports, dialog);
    const auto start = std::chrono::steady_clock::now();
    // Close gives the worker 100 ms and reports false because a change is still unwritten. The 400
    // ms bound leaves slack for scheduling.
    EXPECT_FALSE(board.worker.Close(milliseconds(100)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(400));
    files.gate.Open();
}

// SplitPath gives the folder and name. FolderOf gives the folder to open: "/" for a file at the
// root, "." when there is no folder, and "C:\\" for a bare drive.
TEST(Paths, OneSplitForEveryCaller) {
    const struct {
        const char* path;
        const PathRules& rules;
        bool hasFolder;
        const char* folder;
        const char* name;
        const char* openFolder;
    } cases[] = {
        {"/opt/board/music.ini", kPosixPaths, true, "/opt/board", "music.ini", "/opt/board"},
        {"/music.ini", kPosixPaths, true, "", "music.ini", "/"},
        {"music.ini", kPosixPaths, false, "", "music.ini", "."},
        {"D:\\歌曲\\a.mp3", kWindowsPaths, true, "D:\\歌曲", "a.mp3", "D:\\歌曲"},
        {"D:/m/a.mp3", kWindowsPaths, true, "D:/m", "a.mp3", "D:/m"},
        {"C:\\quellon.exe", kWindowsPaths, true, "C:", "quellon.exe", "C:\\"},
        {"a\\b.mp3", kPosixPaths, false, "", "a\\b.mp3", "."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const PathParts parts = SplitPath(c.path, c.rules);
        EXPECT_EQ(parts.hasFolder, c.hasFolder);
        EXPECT_EQ(parts.folder, c.folder);
        EXPECT_EQ(parts.name, c.name);
        EXPECT_EQ(FolderOf(c.path, c.rules), c.openFolder);
    }
}

}  // namespace
}  // namespace quellon
