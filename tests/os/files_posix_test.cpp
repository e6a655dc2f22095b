// What only POSIX file systems need: modes, root, the file size limit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "os/tempdir.h"
#include "platform/os/os.h"

namespace quellon::os {
namespace {

namespace fs = std::filesystem;
using quellon::testing::TempDir;

std::size_t Entries(const fs::path& dir) {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(PosixFiles, ReplaceKeepsTheFilesMode) {
    TempDir dir;
    const auto files = MakeFileSystem();
    dir.Write("music.ini", "old");
    fs::permissions(dir.path() / "music.ini", fs::perms(0640));
    ASSERT_TRUE(files->ReplaceAtomically(dir.File("music.ini"), "new"));
    EXPECT_EQ(fs::status(dir.path() / "music.ini").permissions(), fs::perms(0640));
}

TEST(PosixFiles, AReplaceThatCannotFinishLeavesTheOldFileWhole) {
    TempDir dir;
    const auto files = MakeFileSystem();
    const std::string old(4096, 'o');
    dir.Write("music.ini", old);

    // A read-only file stays as it is, even for root, as Windows keeps it.
    fs::permissions(dir.path() / "music.ini", fs::perms(0444));
    EXPECT_FALSE(files->ReplaceAtomically(dir.File("music.ini"), "new"));
    EXPECT_EQ(dir.Read("music.ini"), old);
    fs::permissions(dir.path() / "music.ini", fs::perms(0644));

    // A write that fails midway: the file size limit stops it after 1 KiB.
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 1024;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool written = files->ReplaceAtomically(dir.File("music.ini"), std::string(8192, 'n'));
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(written);
    EXPECT_EQ(dir.Read("music.ini"), old);
    EXPECT_EQ(Entries(dir.path()), 1u);
}

TEST(PosixFiles, ReadOnlyFolderRefusesTheWrite) {
    TempDir dir;
    dir.Write("music.ini", "old");
    // Root writes into read-only folders: as root, the folder is given to an ordinary user and
    // the write is made by a child process that has become that user.
    constexpr uid_t kNobody = 65534;
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(dir.Text().c_str(), kNobody, kNobody), 0);
    }
    fs::permissions(dir.path(), fs::perms(0555));
    const pid_t child = fork();
    if (child == 0) {
        if (root && setresuid(kNobody, kNobody, kNobody) != 0) _exit(2);
        _exit(MakeFileSystem()->ReplaceAtomically(dir.File("music.ini"), "new") ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    fs::permissions(dir.path(), fs::perms(0755));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write was made";
    EXPECT_EQ(dir.Read("music.ini"), "old");
}

}  // namespace
}  // namespace quellon::os
