// Where the music list is read and written, for each kind of program folder: the handlers and
// the worker over files in memory.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/musiclist/musiclist.h"
#include "fakes.h"

namespace quellon {
namespace {

using namespace quellon::testing;
using Files = std::map<std::string, std::string>;

const std::string kProgram = "/opt/quellon";
const std::string kData = "/home/host/.local/share/quellon";
// Both list paths come from ProgramFilePath under kHostPaths, so the keys of the in-memory file
// map match what the board writes on the machine running the test.
const std::string kProgramList = ProgramFilePath(kProgram, "music.ini", kHostPaths);
const std::string kDataList = ProgramFilePath(kData, "music.ini", kHostPaths);
const std::string kStart = "[音乐]\r\na.mp3=/m/a.mp3\r\n";
// kStart plus the line that Add("/m/b.mp3") writes, named after the file part of the path.
const std::string kStartAndB = "[音乐]\r\na.mp3=/m/a.mp3\r\nb.mp3=/m/b.mp3\r\n";
const std::string kJustB = "[音乐]\r\nb.mp3=/m/b.mp3\r\n";

// Folders as an installed program sees them, changed by each case.
FolderFacts Installed() {
    // Only the data folder is marked as existing. Every other flag keeps its default, so the
    // program folder and its list are not writable unless a case says so.
    FolderFacts facts;
    facts.programDir = kProgram;
    facts.dataDir = kData;
    facts.dataDirExists = true;
    return facts;
}

struct Case {
    const char* what;
    std::function<void(FolderFacts&)> facts;
    Files before;
    enum class Do { Load, AddB, DeleteFirst } action;
    Files after;
    // dataDirMade is true when at least one data folder was made or tried. makeDataDirWorks false
    // makes that attempt fail. inPlaceWrites counts in-place writes made by MemoryFileSystem.
    std::vector<std::string> shown;  // after the action, once the worker has answered
    bool dataDirMade = false;
    bool makeDataDirWorks = true;
    int inPlaceWrites = 0;
};

TEST(ListLocations, EachFolderKindReadsAndWritesItsOwnList) {
    using Do = Case::Do;
    const auto programWritable = [](FolderFacts& f) { f.programDirWritable = true; };
    const auto startingList = [](FolderFacts& f) { f.programListExists = true; };
    const auto sharedList = [](FolderFacts& f) {
        f.programListExists = f.programListWritable = true;
    };
    const auto noDataFolderYet = [](FolderFacts& f) { f.dataDirExists = false; };
    // Clearing dataDir is how "no data folder known" is expressed, not only that the folder is
    // missing.
    const auto nowhere = [](FolderFacts& f) { f.dataDir.clear(), f.dataDirExists = false; };
    const auto ownList = [](FolderFacts& f) { f.dataListExists = true; };
    // clang-format off
    const Case cases[] = {
        {"portable: the list beside the program", programWritable,
         {{kProgramList, kStart}}, Do::AddB, {{kProgramList, kStartAndB}}, {"a.mp3", "b.mp3"}},
        {"installed, no list yet: the first Add makes the data folder and the list there",
         noDataFolderYet, {}, Do::AddB, {{kDataList, kJustB}}, {"b.mp3"}, true},
        {"installed, the data folder cannot be made: nothing is written, the window keeps it",
         noDataFolderYet, {}, Do::AddB, {}, {"b.mp3"}, true, false},
        {"installed, loading with no list creates nothing", noDataFolderYet,
         {}, Do::Load, {}, {}},
        {"an admin's starting list is shown", startingList,
         {{kProgramList, kStart}}, Do::Load, {{kProgramList, kStart}}, {"a.mp3"}},
        {"the first Add copies the starting list into the user's own", startingList,
         {{kProgramList, kStart}}, Do::AddB,
         {{kProgramList, kStart}, {kDataList, kStartAndB}}, {"a.mp3", "b.mp3"}},
        {"the first Delete does too", startingList,
         {{kProgramList, kStartAndB}}, Do::DeleteFirst,
         {{kProgramList, kStartAndB}, {kDataList, kJustB}}, {"b.mp3"}},
        {"the user's own list wins over the starting list",
         [&](FolderFacts& f) { startingList(f), ownList(f); },
         {{kProgramList, kStart}, {kDataList, kJustB}}, Do::Load,
         {{kProgramList, kStart}, {kDataList, kJustB}}, {"b.mp3"}},
        {"an admin's shared list takes the Add where it stands", sharedList,
         {{kProgramList, kStart}}, Do::AddB, {{kProgramList, kStartAndB}}, {"a.mp3", "b.mp3"},
         false, true, 1},
        {"nowhere of the user's own, no list: nothing written", nowhere,
         {}, Do::AddB, {}, {"b.mp3"}},
        {"nowhere of the user's own, a read-only list: shown, never written",
         [&](FolderFacts& f) { nowhere(f), startingList(f); },
         {{kProgramList, kStart}}, Do::AddB, {{kProgramList, kStart}}, {"a.mp3", "b.mp3"}},
        {"nowhere of the user's own, a shared list: written in place",
         [&](FolderFacts& f) { nowhere(f), sharedList(f); },
         {{kProgramList, kStart}}, Do::AddB, {{kProgramList, kStartAndB}}, {"a.mp3", "b.mp3"},
         false, true, 1},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Labels every failure in this iteration with the case's text.
        SCOPED_TRACE(c.what);
        MemoryFileSystem files;
        files.files = c.before;
        Utf8CodePage codePage;
        MusicBoard board(kProgram, Borrowed<FileSystem>(files), Borrowed<const CodePage>(codePage));
        // The facts are replaced after construction and before the first Load, so the board's
        // first read already uses them.
        board.programDir.facts = Installed();
        c.facts(board.programDir.facts);
        board.programDir.makeDataDirWorks = c.makeDataDirWorks;
        board.Load();
        if (c.action == Do::AddB) board.Add("/m/b.mp3");
        if (c.action == Do::DeleteFirst) board.Delete(0);
        // The worker must finish before files are checked, otherwise a pending write could land
        // after the comparison.
        ASSERT_TRUE(board.WaitWritten()) << "no change is left waiting";
        // What the system would now say of the data folder.
        board.programDir.facts.dataListExists = files.files.contains(kDataList);
        // The second Load re-reads under the updated facts. In the cases where nothing could be
        // written, shown still lists b.mp3, so this Load keeps what the window holds.
        board.Load();
        EXPECT_EQ(files.files, c.after);
        EXPECT_EQ(board.list.Texts(), c.shown);
        // The data-folder case with makeDataDirWorks false still expects true, so an attempt that
        // fails counts too.
        EXPECT_EQ(board.programDir.dataDirsMade > 0, c.dataDirMade);
        // Only the two shared-list cases expect a write in place, one each. The others replace
        // their files or write nothing.
        EXPECT_EQ(files.inPlaceWrites, c.inPlaceWrites);
    }
}

// A starting list that cannot be read whole is never taken for an empty one: the change waits,
// and nothing is written over what could not be read.
TEST(ListLocations, AnUnreadableStartingListIsNeverCopiedAsEmpty) {
    MemoryFileSystem files;
    files.unreadable.push_back(kProgramList);
    Utf8CodePage codePage;
    // No retry of its own within the test: the next change is the next attempt.
    const ListWorker::Timing never{std::chrono::hours(1), std::chrono::hours(1)};
    MusicBoard board(kProgram, Borrowed<FileSystem>(files), Borrowed<const CodePage>(codePage),
                     kHostPaths, never);
    board.programDir.facts = Installed();
    // The list is reported as existing but reads fail, which is unlike a list that is absent.
    board.programDir.facts.programListExists = true;
    // Add comes without a Load. The write needs the starting list, which cannot be read.
    board.Add("/m/b.mp3");
    EXPECT_FALSE(files.Exists(kDataList));
    // The change stays queued, and no data list appears in place of the starting list.
    EXPECT_EQ(board.worker.Unwritten(), 1u);
    files.unreadable.clear();
    files.files[kProgramList] = kStart;
    // The second Add is the next attempt. Both queued lines land on a copy of the now readable
    // starting list, b first and then c.
    board.Add("/m/c.mp3");
    EXPECT_EQ(board.worker.Unwritten(), 0u);
    EXPECT_EQ(files.files[kDataList], kStartAndB + "c.mp3=/m/c.mp3\r\n");
    // The starting list is only copied, never changed.
    EXPECT_EQ(files.files[kProgramList], kStart);
}

}  // namespace
}  // namespace quellon
