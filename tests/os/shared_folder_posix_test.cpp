// A program folder shared the ways people share one: by a family's accounts through a group,
// with one start under sudo, and by two folders whose lists link to one file. Every change that
// its user may make is kept, and nobody's is silently dropped.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <utility>
#include <vector>

#include "os/list_board.h"
#include "os/tempdir.h"
#include "platform/os/os.h"

namespace quellon::os {
namespace {

namespace fs = std::filesystem;
using namespace quellon::testing;

const std::string kHeader = "[\xD2\xF4\xC0\xD6]\r\n";

// Users made up for the test: no account needs to exist for a process to take their ids.
constexpr gid_t kFamily = 41000;
constexpr uid_t kAnna = 41001, kBen = 41002;

// Held by the children of one round until the test lets them all go at once.
struct Gate {
    int fds[2] = {-1, -1};
    Gate() { EXPECT_EQ(pipe(fds), 0); }
    ~Gate() { Open(); }
    void Open() {
        for (int& fd : fds)
            if (fd >= 0) close(std::exchange(fd, -1));
    }
    void WaitInChild() {
        close(fds[1]);  // the end the test holds: the read below ends when the test closes it
        char byte = 0;
        while (read(fds[0], &byte, 1) > 0) {
        }
    }
};

// Forks a child that becomes the user (uid 0: stays root) with the umask given and runs `body`,
// once `gate` opens where one is given; the child's verdict is its exit status. Forked from the
// test's own thread only: a child forked while another thread holds a lock (the allocator's,
// under a sanitizer) would wait for it forever.
pid_t StartAs(uid_t uid, mode_t mask, const std::function<bool()>& body, Gate* gate = nullptr) {
    const pid_t child = fork();
    if (child == 0) {
        if (gate != nullptr) gate->WaitInChild();
        umask(mask);
        if (uid != 0) {
            const gid_t groups[] = {kFamily};
            if (setgroups(1, groups) != 0 || setresgid(uid, uid, uid) != 0 ||
                setresuid(uid, uid, uid) != 0)
                _exit(2);
        }
        _exit(body() ? 0 : 1);
    }
    return child;
}

bool Finished(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool As(uid_t uid, mode_t mask, const std::function<bool()>& body) {
    return Finished(StartAs(uid, mask, body));
}

bool Adds(const std::string& dir, const std::string& name) {
    ListBoard board(dir);
    board.Add("/m/" + name);
    return true;
}

// Adds, and waits until the worker has written the change, trying again as long as it takes.
bool AddsAndWrites(const std::string& dir, const std::string& name) {
    ListBoard board(dir);
    board.Add("/m/" + name);
    return board.WaitWritten();
}

struct stat StatOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st;
}

TEST(SharedFolder, TwoUsersOfOneGroupBothChangeTheList) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    TempDir dir;
    ASSERT_EQ(chown(dir.Text().c_str(), kAnna, kFamily), 0);
    ASSERT_EQ(chmod(dir.Text().c_str(), 02775), 0);  // the group's folder

    // Anna, who shares with her group, makes the list; Ben, of her group, adds and deletes.
    ASSERT_TRUE(As(kAnna, 002, [&] { return Adds(dir.Text(), "a.mp3"); }));
    ASSERT_TRUE(As(kBen, 002, [&] { return Adds(dir.Text(), "b.mp3"); }));
    ASSERT_TRUE(As(kAnna, 002, [&] { return Adds(dir.Text(), "c.mp3"); }));
    ASSERT_TRUE(As(kBen, 002, [&] {
        ListBoard board(dir.Text());
        board.Load();
        board.Delete(0);
        return board.list.items.size() == 2;
    }));
    EXPECT_EQ(dir.Read("music.ini"), kHeader + "b.mp3=/m/b.mp3\r\nc.mp3=/m/c.mp3\r\n");
    const struct stat list = StatOf(dir.File("music.ini"));
    EXPECT_EQ(list.st_mode & 07777, 0664u);
    EXPECT_EQ(list.st_gid, kFamily);

    // A list Anna keeps to herself (0644) is not Ben's to change, whatever its mode says of
    // its owner, though he may write the folder.
    chmod(dir.File("music.ini").c_str(), 0644);
    chown(dir.File("music.ini").c_str(), kAnna, kFamily);
    const std::string before = dir.Read("music.ini");
    EXPECT_TRUE(As(kBen, 002, [&] { return Adds(dir.Text(), "d.mp3"); }));
    EXPECT_EQ(dir.Read("music.ini"), before);
}

// One start under sudo, by an older copy or this one, leaves a root-owned lock file, or a list
// rewritten by root; the folder's owner goes on adding.
TEST(SharedFolder, WhatRootLeftNeverStopsTheFoldersOwner) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root";
    const struct {
        const char* what;
        mode_t lockMode;  // 0: root adds through the program instead
        mode_t rootUmask;
    } cases[] = {
        {"a root lock file, 0644", 0644, 022},
        {"a root lock file under umask 077, 0600", 0600, 077},
        {"an Add made as root", 0, 022},
        {"an Add made as root under umask 077", 0, 077},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_EQ(chown(dir.Text().c_str(), kAnna, kAnna), 0);
        ASSERT_TRUE(As(kAnna, 022, [&] { return Adds(dir.Text(), "a.mp3"); }));
        if (c.lockMode != 0) {
            fs::remove(dir.path() / "music.ini.lock");
            dir.Write("music.ini.lock", "");
            chmod(dir.File("music.ini.lock").c_str(), c.lockMode);
        } else {
            ASSERT_TRUE(As(0, c.rootUmask, [&] { return Adds(dir.Text(), "root.mp3"); }));
        }
        ASSERT_TRUE(As(kAnna, 022, [&] { return Adds(dir.Text(), "b.mp3"); }));
        const std::string rootLine = c.lockMode == 0 ? "root.mp3=/m/root.mp3\r\n" : "";
        EXPECT_EQ(dir.Read("music.ini"),
                  kHeader + "a.mp3=/m/a.mp3\r\n" + rootLine + "b.mp3=/m/b.mp3\r\n");
        const struct stat list = StatOf(dir.File("music.ini"));
        EXPECT_EQ(list.st_uid, kAnna) << "the list stays its owner's";
        EXPECT_EQ(list.st_mode & 07777, 0644u);
    }
}

// Two users of one group adding at the same moment, round after round, while a lock file that
// neither may open (left by a start under sudo with umask 077) stands in the folder: it is moved
// out of the way, and never lets both write at once: every entry of every round is kept.
TEST(SharedFolder, TwoCopiesAddingBesideAnUnreadableLockFileKeepEveryEntry) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
    TempDir dir;
    ASSERT_EQ(chown(dir.Text().c_str(), kAnna, kFamily), 0);
    ASSERT_EQ(chmod(dir.Text().c_str(), 02775), 0);
    ASSERT_TRUE(As(kAnna, 002, [&] { return Adds(dir.Text(), "first.mp3"); }));
    constexpr int kRounds = 25;
    std::string expected = kHeader + "first.mp3=/m/first.mp3\r\n";
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        if (round % 2 == 0) {  // every other round starts beside a lock file nobody may open
            fs::remove(dir.path() / "music.ini.lock");
            dir.Write("music.ini.lock", "");
            chmod(dir.File("music.ini.lock").c_str(), 0600);
        }
        const std::string a = "anna" + std::to_string(round) + ".mp3";
        const std::string b = "ben" + std::to_string(round) + ".mp3";
        Gate gate;
        const pid_t anna = StartAs(
            kAnna, 002, [&] { return AddsAndWrites(dir.Text(), a); }, &gate);
        const pid_t ben = StartAs(
            kBen, 002, [&] { return AddsAndWrites(dir.Text(), b); }, &gate);
        gate.Open();  // both add at the same moment
        const bool annaDone = Finished(anna);
        const bool benDone = Finished(ben);
        EXPECT_TRUE(annaDone && benDone);
        const std::string now = dir.Read("music.ini");
        EXPECT_NE(now.find(a + "=/m/" + a + "\r\n"), std::string::npos) << now;
        EXPECT_NE(now.find(b + "=/m/" + b + "\r\n"), std::string::npos) << now;
        EXPECT_TRUE(now.starts_with(expected)) << "every earlier entry stays";
        expected = now;
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"music.ini", "music.ini.lock"}))
        << "no lock file moved aside is left";
}

// Two program folders whose music.ini links to one list, adding at once: the lock and the
// temporaries belong to the file written, so both folders' copies keep out of each other's way.
TEST(SharedFolder, TwoFoldersLinkingOneListKeepEveryEntry) {
    TempDir dir;
    fs::create_directories(dir.path() / "synced");
    constexpr int kCopies = 2, kAdds = 200;
    for (int copy = 0; copy < kCopies; ++copy) {
        const fs::path folder = dir.path() / ("program" + std::to_string(copy));
        fs::create_directories(folder);
        fs::create_symlink("../synced/list.ini", folder / "music.ini");
    }
    std::vector<pid_t> children;
    for (int copy = 0; copy < kCopies; ++copy) {
        const pid_t child = fork();
        if (child == 0) {
            ListBoard board(dir.File("program" + std::to_string(copy)));
            for (int i = 0; i < kAdds; ++i)
                board.Add("/m/copy" + std::to_string(copy) + " song" + std::to_string(i) + ".mp3");
            _exit(0);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) waitpid(child, nullptr, 0);

    ListBoard board(dir.File("program0"));
    board.Load();
    EXPECT_EQ(board.list.items.size(), std::size_t{kCopies * kAdds});
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path() / "synced"))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"list.ini", "list.ini.lock"}));
}

}  // namespace
}  // namespace quellon::os
