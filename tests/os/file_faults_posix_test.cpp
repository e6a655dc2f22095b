// File systems that refuse calls the program would rather use (a USB stick's FAT or exFAT, FUSE
// ones) and disks that fail a read midway, played through the system-call seam: what the music
// list and the kit end up holding.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/skins/skins.h"
#include "fakes.h"
#include "gate.h"
#include "os/list_board.h"
#include "os/tempdir.h"
#include "platform/os/files_posix.h"
#include "platform/os/os.h"
#include "waited.h"

namespace quellon::os {
namespace {

namespace fs = std::filesystem;
using namespace quellon::testing;

// What the seam makes the system say; 0: the real call.
struct Faults {
    // Read by the list's worker as well as set by the test.
    static inline std::atomic<int> link = 0, renameNoReplace = 0, fchmod = 0, folderFsync = 0;
    static inline std::atomic<off_t> readFailsAt = -1;

    static int Link(const char* a, const char* b) {
        return link ? (errno = link.load(), -1) : ::link(a, b);
    }
    static int RenameNoReplace(const char* a, const char* b) {
        return renameNoReplace ? (errno = renameNoReplace.load(), -1)
                               : RealPosixFileCalls().renameNoReplace(a, b);
    }
    static int Fchmod(int fd, mode_t m) {
        return fchmod ? (errno = fchmod.load(), -1) : ::fchmod(fd, m);
    }
    static int Fsync(int fd) {
        struct stat st {};
        if (folderFsync && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
            return errno = folderFsync.load(), -1;
        return ::fsync(fd);
    }
    // The disk gives the bytes before `readFailsAt`, then an I/O error.
    static ssize_t Read(int fd, void* data, size_t n) {
        const off_t failsAt = readFailsAt;
        if (failsAt < 0) return ::read(fd, data, n);
        const off_t at = lseek(fd, 0, SEEK_CUR);
        if (at >= failsAt) return errno = EIO, -1;
        return ::read(fd, data, std::min<size_t>(n, static_cast<size_t>(failsAt - at)));
    }
    // While shut, a rename does not return, as on a network share that stopped answering.
    static inline Gate renames;
    static int Rename(const char* a, const char* b) {
        renames.Pass();
        return ::rename(a, b);
    }
    static PosixFileCalls Calls() {
        PosixFileCalls calls = RealPosixFileCalls();
        calls.link = &Link;
        calls.renameNoReplace = &RenameNoReplace;
        calls.fchmod = &Fchmod;
        calls.fsync = &Fsync;
        calls.read = &Read;
        calls.rename = &Rename;
        return calls;
    }
};

struct FaultyFileSystem : ::testing::Test {
    void TearDown() override { Clear(); }
    static void Clear() {
        Faults::link = Faults::renameNoReplace = Faults::fchmod = Faults::folderFsync = 0;
        Faults::readFailsAt = -1;
        Faults::renames.Open();
    }

    TempDir dir;
    std::unique_ptr<FileSystem> files = MakePosixFileSystem(Faults::Calls());
    ListBoard board{dir.Text(), *files};
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

std::vector<std::uint8_t> TestKitImage() {
    std::ifstream in(
        PathOf(InFolder(InFolder(MakeExecutableDirectory()->Path(), "testkit"), "SkinH_EL.dll")),
        std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string kHeader = "[\xD2\xF4\xC0\xD6]\r\n";  // [音乐] in code page 936
std::string Line(int i) {
    return "song " + std::to_string(i) + ".mp3=/m/song " + std::to_string(i) + ".mp3\r\n";
}

// A file system that lacks a call never costs a write: the kit is written once and loads on
// every start after, and the list takes every Add and Delete, its permissions never widened.
TEST_F(FaultyFileSystem, WhatAFileSystemCannotDoNeverLosesAWrite) {
    const struct {
        const char* what;
        int link, renameNoReplace, fchmod, folderFsync;
    } cases[] = {
        {"FAT or exFAT: no hard links", EPERM, 0, 0, 0},
        {"FAT refusing modes as well", EPERM, 0, EPERM, 0},
        {"an old FUSE file system: no links, no rename flags", EPERM, EINVAL, 0, 0},
        {"a FUSE file system without renameat2", ENOSYS, ENOSYS, 0, 0},
        {"a FUSE file system without fchmod", 0, 0, ENOSYS, 0},
        {"folders that cannot be flushed", 0, 0, 0, EINVAL},
        {"all of it at once", EPERM, EINVAL, ENOSYS, EINVAL},
    };
    const std::vector<std::uint8_t> image = TestKitImage();
    ASSERT_FALSE(image.empty());
    const std::string start = kHeader + Line(0) + Line(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& e : fs::directory_iterator(dir.path())) fs::remove(e.path());
        Faults::link = c.link;
        Faults::renameNoReplace = c.renameNoReplace;
        Faults::fchmod = c.fchmod;
        Faults::folderFsync = c.folderFsync;

        CallLog log;
        RecordingKit recording(log);
        SkinPorts skins{board.programDir, *files, recording, image, {}};
        const std::string kitPath = dir.File("SkinH_EL.dll");
        EnsureSkinKitFile(skins);  // the first start
        EXPECT_EQ(dir.Read("SkinH_EL.dll"), std::string(image.begin(), image.end()));
        struct stat first {};
        stat(kitPath.c_str(), &first);
        EnsureSkinKitFile(skins);  // a later start finds it and leaves it
        struct stat later {};
        stat(kitPath.c_str(), &later);
        EXPECT_EQ(first.st_ino, later.st_ino);
        EXPECT_TRUE(MakeSkinKitLoader(image)->AttachRes(kitPath, nullptr, 0, "", 0, 0, 0))
            << "the kit loads";

        dir.Write("music.ini", start);
        chmod(dir.File("music.ini").c_str(), 0640);
        board.Add("/m/new.mp3");
        EXPECT_EQ(dir.Read("music.ini"), start + "new.mp3=/m/new.mp3\r\n");
        struct stat st {};
        stat(dir.File("music.ini").c_str(), &st);
        EXPECT_EQ(st.st_mode & ~mode_t{0640} & 07777, 0u) << "never wider than it was";
        if (c.fchmod == 0) {
            EXPECT_EQ(st.st_mode & 07777, 0640u);
        }
        board.Delete(2);
        EXPECT_EQ(dir.Read("music.ini"), start);
        EXPECT_EQ(Names(),
                  (std::vector<std::string>{"SkinH_EL.dll", "music.ini", "music.ini.lock"}))
            << "no temporary left";
    }
}

// The list's write stops answering (a share gone quiet in the middle of the rename): every call
// of the window's returns within a millisecond and shows its change, and the changes reach the
// file in order once it answers.
TEST_F(FaultyFileSystem, AWriteThatDoesNotAnswerNeverHoldsTheWindow) {
    dir.Write("music.ini", kHeader + Line(0));
    board.Load();
    Faults::renames.Shut();
    CallLog log;
    RecordingPlayer player(log);
    std::chrono::nanoseconds longest{0};
    const auto timed = [&](auto call) {
        const auto start = std::chrono::steady_clock::now();
        call();
        longest = std::max(longest, std::chrono::steady_clock::now() - start);
    };
    for (const char* name : {"/m/a.mp3", "/m/b.mp3", "/m/c.mp3"}) {
        board.dialog.path = name;
        timed([&] { AddMusicFile(board.ports, board.dialog); });
    }
    board.list.selected = 2;
    timed([&] { DeleteMusicEntry(board.ports); });
    board.list.selected = 1;
    timed([&] { PlayMusicEntry(board.ports, player); });
    EXPECT_LT(longest, quellon::testing::kWaited);
    EXPECT_EQ(board.list.Texts(), (std::vector<std::string>{"song 0.mp3", "a.mp3", "c.mp3"}));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"Open /m/a.mp3", "Play"}));
    EXPECT_EQ(dir.Read("music.ini"), kHeader + Line(0));

    Faults::renames.Open();
    EXPECT_TRUE(board.WaitWritten());
    EXPECT_EQ(dir.Read("music.ini"), kHeader + Line(0) + "a.mp3=/m/a.mp3\r\nc.mp3=/m/c.mp3\r\n");
}

// A read that fails midway is no end of the file: start-up shows the lines read whole and
// writes nothing; Add and Delete are kept rather than write back a shortened list, and are
// written once the disk reads whole again.
TEST_F(FaultyFileSystem, AListReadOnlyInPartIsShownButNeverWrittenBack) {
    std::string file = kHeader;
    for (int i = 0; i < 5; ++i) file += Line(i);  // lines of 26 bytes after an 8-byte header
    const struct {
        const char* what;
        off_t failsAt;
        std::size_t shown;
    } cases[] = {
        {"at the first byte", 0, 0},
        {"in the middle of the second entry's path", 50, 1},
        {"just after the second entry", 60, 2},
        // Before the LF of the last CR LF: the CR ends the line, whose text is whole.
        {"at the last byte", static_cast<off_t>(file.size() - 1), 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        dir.Write("music.ini", file);
        struct stat before {};
        stat(dir.File("music.ini").c_str(), &before);
        Faults::readFailsAt = c.failsAt;

        ListBoard reader{dir.Text(), *files};
        reader.Load();
        EXPECT_EQ(reader.list.items.size(), c.shown);
        for (std::size_t i = 0; i < reader.list.items.size(); ++i)
            EXPECT_EQ(reader.list.items[i].text, "song " + std::to_string(i) + ".mp3");
        reader.Add("/m/new.mp3");
        EXPECT_EQ(reader.list.items.size(), c.shown + 1) << "kept, not yet written";
        reader.Delete(0);
        EXPECT_EQ(reader.list.items.size(), c.shown);

        struct stat after {};
        stat(dir.File("music.ini").c_str(), &after);
        EXPECT_EQ(dir.Read("music.ini"), file);
        EXPECT_EQ(after.st_ino, before.st_ino) << "never rewritten";

        Faults::readFailsAt = -1;  // the disk recovers: the changes kept are written
        EXPECT_TRUE(reader.WaitWritten());
        const std::string first = Line(0);
        EXPECT_EQ(dir.Read("music.ini"), c.shown == 0
                                             ? file
                                             : file.substr(0, kHeader.size()) +
                                                   file.substr(kHeader.size() + first.size()) +
                                                   "new.mp3=/m/new.mp3\r\n");
    }
}

// The same on a real FAT file system, mounted through FUSE as a USB stick would be: no links,
// no renameat2 flags, no modes.
TEST(FatStick, TheKitAndTheListLiveOnIt) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a file system needs root";
    TempDir dir;
    const std::string image = dir.File("stick.img"), stick = dir.File("stick");
    fs::create_directory(stick);
    const std::string mount = "truncate -s 8M '" + image + "' && mkfs.vfat '" + image +
                              "' >/dev/null 2>&1 && fusefat -o rw+ '" + image + "' '" + stick +
                              "' >/dev/null 2>&1";
    if (std::system(mount.c_str()) != 0)
        GTEST_SKIP() << "no FAT here: needs dosfstools, fusefat and /dev/fuse";
    const std::vector<std::uint8_t> kit = TestKitImage();
    {
        ListBoard board(stick);
        CallLog log;
        RecordingKit recording(log);
        const auto files = MakeFileSystem();
        SkinPorts skins{board.programDir, *files, recording, kit, {}};
        EnsureSkinKitFile(skins);
        EnsureSkinKitFile(skins);
        const std::string kitPath = InFolder(stick, "SkinH_EL.dll");
        EXPECT_TRUE(MakeSkinKitLoader(kit)->AttachRes(kitPath, nullptr, 0, "", 0, 0, 0))
            << "the kit is written and loads";
        board.Add("/m/a.mp3");
        board.Add("/m/b.mp3");
        board.Delete(0);
        EXPECT_EQ(board.list.Texts(), std::vector<std::string>{"b.mp3"});
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(stick))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"SkinH_EL.dll", "music.ini", "music.ini.lock"}));
    }
    EXPECT_EQ(umount(stick.c_str()), 0);
}

}  // namespace
}  // namespace quellon::os
