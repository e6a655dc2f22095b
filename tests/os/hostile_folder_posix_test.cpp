// Whatever lies in the program folder: files that cannot be read, pipes, devices, links, huge
// files, leftovers of killed writers, a second copy of the program writing at the same time,
// and writes that fail at any step. Nothing is lost, nothing waits for ever, nothing planted runs.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <vector>

#include "core/musiclist/musiclist.h"
#include "core/skins/skins.h"
#include "fakes.h"
#include "os/list_board.h"
#include "os/tempdir.h"
#include "platform/os/files_posix.h"
#include "platform/os/os.h"

namespace quellon::os {
namespace {

namespace fs = std::filesystem;
using namespace quellon::testing;

const std::string kList = "[\xD2\xF4\xC0\xD6]\r\na.mp3=/m/a.mp3\r\nb.mp3=/m/b.mp3\r\n";

// Runs `body` in a child process that is killed after `seconds`: a step that waits for ever
// fails the test instead of hanging it. The child's exit status is its verdict (0: all held).
int InChild(int seconds, const std::function<bool()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        alarm(static_cast<unsigned>(seconds));
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

// The folder's entries other than the lock file, by name.
std::vector<std::string> Entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename() != "music.ini.lock") names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A music.ini that is there but gives no list: the list shows nothing, Add and Delete change
// nothing, and nothing waits on it.
TEST(HostileFolder, AListThatCannotBeReadIsNeverReplaced) {
    const struct {
        const char* what;
        std::function<void(const TempDir&)> make;
        bool asNobody;  // root reads any file: the no-permission case runs as another user
    } cases[] = {
        {"no permission to read",
         [](const TempDir& d) {
             d.Write("music.ini", kList);
             chmod(d.File("music.ini").c_str(), 0200);
         },
         true},
        {"a folder", [](const TempDir& d) { fs::create_directory(d.path() / "music.ini"); }, false},
        {"a FIFO", [](const TempDir& d) { mkfifo(d.File("music.ini").c_str(), 0666); }, false},
        {"a link to /dev/zero",
         [](const TempDir& d) { fs::create_symlink("/dev/zero", d.path() / "music.ini"); }, false},
        {"a sparse 2 GB file",
         [](const TempDir& d) {
             d.Write("music.ini", kList);
             fs::resize_file(d.path() / "music.ini", std::uintmax_t{2} << 30);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        c.make(dir);
        struct stat before {};
        lstat(dir.File("music.ini").c_str(), &before);
        if (c.asNobody) {
            chmod(dir.Text().c_str(), 0777);
        }
        const int verdict = InChild(20, [&] {
            if (c.asNobody && geteuid() == 0 && setresuid(65534, 65534, 65534) != 0) return false;
            const auto files = MakeFileSystem();
            ListBoard board(dir.Text(), *files);
            board.Load();
            if (!board.list.items.empty()) return false;
            board.Add("/m/new.mp3");
            board.Delete(0);
            return board.list.items.empty();
        });
        EXPECT_EQ(verdict, 0) << "(142: it waited until killed)";
        struct stat after {};
        lstat(dir.File("music.ini").c_str(), &after);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the same file stands there";
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_mtime, before.st_mtime);
    }
}

TEST(HostileFolder, TwoCopiesAddingAtOnceKeepEveryEntry) {
    TempDir dir;
    constexpr int kCopies = 2, kAdds = 150;
    std::vector<pid_t> children;
    for (int copy = 0; copy < kCopies; ++copy) {
        const pid_t child = fork();
        if (child == 0) {
            const auto files = MakeFileSystem();
            ListBoard board(dir.Text(), *files);
            for (int i = 0; i < kAdds; ++i)
                board.Add("/m/copy" + std::to_string(copy) + " song" + std::to_string(i) + ".mp3");
            _exit(0);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) waitpid(child, nullptr, 0);

    const auto files = MakeFileSystem();
    ListBoard board(dir.Text(), *files);
    board.Load();
    EXPECT_EQ(board.list.items.size(), std::size_t{kCopies * kAdds});

    // And Deletes from both copies at once: every one of them is kept too.
    children.clear();
    for (int copy = 0; copy < kCopies; ++copy) {
        const pid_t child = fork();
        if (child == 0) {
            const auto own = MakeFileSystem();
            ListBoard mine(dir.Text(), *own);
            mine.Load();
            for (int i = 0; i < kAdds / 2; ++i) {
                const auto names = mine.list.Texts();
                const auto at =
                    std::find(names.begin(), names.end(),
                              "copy" + std::to_string(copy) + " song" + std::to_string(i) + ".mp3");
                if (at == names.end()) _exit(1);
                mine.Delete(static_cast<int>(at - names.begin()));
            }
            _exit(0);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) waitpid(child, nullptr, 0);
    board.Load();
    EXPECT_EQ(board.list.items.size(), std::size_t{kCopies * kAdds / 2});
    EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"music.ini"});
}

// Only by their age: a fresh one may be another copy's write in progress, from this folder or
// from one whose list links here.
TEST(HostileFolder, TemporariesOfKilledWritersAreRemovedOnTheNextWrite) {
    TempDir dir;
    dir.Write("music.ini", kList);
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (int i = 0; i < 5; ++i) {
        const std::string name = ".quellon-write-" + std::to_string(i) + "abcdef";
        dir.Write(name, "torn");
        fs::last_write_time(dir.path() / name, old);
    }
    dir.Write(".quellon-write-fresh", "a list being written right now by another copy");
    dir.Write(".quellon-new-old", "an old kit cut short");
    dir.Write(".quellon-new-fresh", "a kit being written right now by another copy");
    fs::last_write_time(dir.path() / ".quellon-new-old", old);
    dir.Write("mine.quellon-write-x", "not ours: another name");
    fs::last_write_time(dir.path() / "mine.quellon-write-x", old);

    const auto files = MakeFileSystem();
    ListBoard board(dir.Text(), *files);
    board.Add("/m/c.mp3");
    EXPECT_EQ(Entries(dir.path()),
              (std::vector<std::string>{".quellon-new-fresh", ".quellon-write-fresh",
                                        "mine.quellon-write-x", "music.ini"}));
    EXPECT_EQ(dir.Read("music.ini"), kList + "c.mp3=/m/c.mp3\r\n");
}

TEST(HostileFolder, AListKeptBehindALinkIsWrittenThroughIt) {
    const struct {
        const char* what;
        bool absolute;
        bool targetExists;
    } cases[] = {
        {"relative link", false, true},
        {"absolute link", true, true},
        {"link to a list not made yet", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directories(dir.path() / "synced");
        if (c.targetExists) dir.Write("synced/list.ini", kList);
        fs::create_directories(dir.path() / "program");
        fs::create_symlink(
            c.absolute ? dir.path() / "synced/list.ini" : fs::path("../synced/list.ini"),
            dir.path() / "program/music.ini");
        const auto files = MakeFileSystem();
        ListBoard board(dir.File("program"), *files);
        board.Add("/m/c.mp3");
        EXPECT_TRUE(fs::is_symlink(dir.path() / "program/music.ini")) << "the link stays";
        const std::string base = c.targetExists ? kList : "[\xD2\xF4\xC0\xD6]\r\n";
        EXPECT_EQ(dir.Read("synced/list.ini"), base + "c.mp3=/m/c.mp3\r\n");
        board.list.selected = static_cast<int>(board.list.items.size()) - 1;
        board.Delete(board.list.selected);
        EXPECT_EQ(dir.Read("synced/list.ini"), base);
        // The lock belongs to the file written, so every folder linking to it shares it.
        EXPECT_EQ(Entries(dir.path() / "synced"),
                  (std::vector<std::string>{"list.ini", "list.ini.lock"}));
    }
}

// Every step of a write failing in turn: the file is the old one or the new one, whole, and
// no temporary file is left.
struct FailAt {
    static inline int step = -1;  // which call fails: 0 open, 1 write, 2 fsync, 3 rename/link
    static int Open(const char* p, int f, mode_t m) {
        return step == 0 && (f & O_CREAT) != 0 ? (errno = ENOSPC, -1) : open(p, f, m);
    }
    static ssize_t Write(int fd, const void* d, size_t n) {
        if (step != 1) return write(fd, d, n);
        // Half the bytes reach the file, then the disk is full.
        const ssize_t half = write(fd, d, n / 2);
        return half > 0 && static_cast<size_t>(half) < n ? half : (errno = ENOSPC, -1);
    }
    static int Fsync(int fd) { return step == 2 ? (errno = EIO, -1) : fsync(fd); }
    static int Rename(const char* a, const char* b) {
        return step == 3 ? (errno = EIO, -1) : rename(a, b);
    }
    static int Link(const char* a, const char* b) {
        return step == 3 ? (errno = EIO, -1) : link(a, b);
    }
};
PosixFileCalls Failing() {
    PosixFileCalls calls = RealPosixFileCalls();
    calls.open = &FailAt::Open;
    calls.write = &FailAt::Write;
    calls.fsync = &FailAt::Fsync;
    calls.rename = &FailAt::Rename;
    calls.link = &FailAt::Link;
    return calls;
}

TEST(HostileFolder, AWriteThatFailsAtAnyStepLeavesTheOldFileOrTheNew) {
    const std::vector<std::uint8_t> image(88576, 0xA5);
    const char* const steps[] = {"create", "write", "flush", "rename"};
    for (int step = 0; step < 4; ++step) {
        SCOPED_TRACE(steps[step]);
        FailAt::step = step;
        TempDir dir;
        const auto failing = MakePosixFileSystem(Failing());

        // The music list: the old list stays, byte for byte.
        dir.Write("music.ini", kList);
        ListBoard board(dir.Text(), *failing);
        board.Load();
        board.Add("/m/c.mp3");
        EXPECT_FALSE(board.worker.Close(std::chrono::seconds(10)));
        EXPECT_EQ(dir.Read("music.ini"), kList);
        EXPECT_EQ(board.list.items.size(), 3u) << "the list keeps the change for this run";

        // The kit: no file under its name at all, so that the next start writes it whole.
        CallLog log;
        RecordingKit kit(log);
        const Bytes noSkins[1] = {};
        SkinPorts ports{board.programDir, *failing, kit, image, std::span(noSkins, 0)};
        EnsureSkinKitFile(ports);
        EXPECT_FALSE(fs::exists(dir.path() / "SkinH_EL.dll"));
        EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"music.ini"})
            << "no temporary left";

        FailAt::step = -1;
        EnsureSkinKitFile(ports);
        EXPECT_EQ(dir.Read("SkinH_EL.dll"), std::string(image.begin(), image.end()));
    }
}

// Starts that race each other to write the kit, while others load it: each finds a whole kit.
TEST(HostileFolder, CopiesStartedAtOnceNeverSeeAKitCutShort) {
    const std::vector<std::uint8_t> image(88576, 0x3C);
    for (int round = 0; round < 5; ++round) {
        TempDir dir;
        std::vector<pid_t> children;
        for (int copy = 0; copy < 6; ++copy) {
            const pid_t child = fork();
            if (child == 0) {
                const auto files = MakeFileSystem();
                FixedDirectory programDir(dir.Text());
                CallLog log;
                RecordingKit kit(log);
                SkinPorts ports{programDir, *files, kit, image, {}};
                EnsureSkinKitFile(ports);
                const FileRead read = files->ReadAll(dir.File("SkinH_EL.dll"), 1 << 20);
                _exit(read.ok() && read.bytes == std::string(image.begin(), image.end()) ? 0 : 1);
            }
            children.push_back(child);
        }
        for (const pid_t child : children) {
            int status = 0;
            waitpid(child, &status, 0);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
        }
        EXPECT_EQ(Entries(dir.path()), std::vector<std::string>{"SkinH_EL.dll"});
    }
}

TEST(HostileFolder, APlantedLinkInTheKitsPlaceIsNeverFollowed) {
    TempDir dir;
    fs::create_directories(dir.path() / "program");
    const fs::path outside = dir.path() / "outside.so";
    fs::create_symlink(outside, dir.path() / "program/SkinH_EL.dll");  // points nowhere yet
    const std::vector<std::uint8_t> image(1000, 0x11);
    const auto files = MakeFileSystem();
    FixedDirectory programDir(dir.File("program"));
    CallLog log;
    RecordingKit kit(log);
    SkinPorts ports{programDir, *files, kit, image, {}};
    EnsureSkinKitFile(ports);
    EXPECT_FALSE(fs::exists(outside)) << "nothing is created where the link points";
    EXPECT_TRUE(fs::is_symlink(dir.path() / "program/SkinH_EL.dll"));

    // Forced past the existence check, the write still refuses the name.
    EXPECT_FALSE(files->CreateAtomically(dir.File("program/SkinH_EL.dll"), image));
    EXPECT_FALSE(fs::exists(outside));
}

// A program started from a folder whose path is longer than the system will name (Linux names
// /proc/self/exe in at most a page): the folder is found whole or is unknown, and never taken
// to be the current one, where anything may have been planted.
TEST(HostileFolder, ADeepProgramFolderIsFoundWhole) {
    TempDir dir;
    const std::string probe = MakeExecutableDirectory()->Path() + "/program_dir_probe";
    ASSERT_TRUE(fs::exists(probe));
    // Build the deep folder step by step: its whole path is longer than one system call takes.
    const std::string part(200, 'd');
    int fd = open(dir.Text().c_str(), O_RDONLY | O_DIRECTORY);
    std::string deep = dir.Text();
    while (deep.size() < 5000) {
        ASSERT_EQ(mkdirat(fd, part.c_str(), 0755), 0);
        const int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
        deep += "/" + part;
    }
    {
        std::ifstream in(probe, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        const int out = openat(fd, "program_dir_probe", O_WRONLY | O_CREAT, 0755);
        ASSERT_EQ(write(out, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        close(out);
    }
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    if (child == 0) {
        dup2(pipeFds[1], 1);
        if (fchdir(fd) != 0) _exit(2);
        execl("./program_dir_probe", "program_dir_probe", static_cast<char*>(nullptr));
        _exit(3);
    }
    close(pipeFds[1]);
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(n));
    close(pipeFds[0]);
    waitpid(child, nullptr, 0);
    close(fd);
    EXPECT_TRUE(said == deep || said.empty()) << said.size() << " bytes: " << said.substr(0, 80);
    fs::remove_all(dir.path());  // (remove_all walks it by handles)
}

}  // namespace
}  // namespace quellon::os
