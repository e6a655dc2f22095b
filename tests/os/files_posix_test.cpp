// What only POSIX file systems need: modes, root, the file size limit.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

// As any editor: the list keeps its permissions, never its setuid or setgid bits, and a new
// one takes what the umask allows. Each case in a child of its own umask.
TEST(PosixFiles, PermissionsAreKeptAsAnEditorKeepsThem) {
    const struct {
        const char* what;
        mode_t before;  // 0: no list yet
        mode_t mask;
        mode_t after;
    } cases[] = {
        {"a private list", 0600, 022, 0600},          {"a list its group reads", 0640, 077, 0640},
        {"a list its group writes", 0664, 022, 0664}, {"setuid and setgid bits", 06754, 022, 0754},
        {"a new list under umask 022", 0, 022, 0644}, {"a new list under umask 027", 0, 027, 0640},
        {"a new list under umask 002", 0, 002, 0664},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        if (c.before != 0) {
            dir.Write("music.ini", "old");
            chmod(dir.File("music.ini").c_str(), c.before);
        }
        const pid_t child = fork();
        if (child == 0) {
            umask(c.mask);
            _exit(MakeFileSystem()->ReplaceAtomically(dir.File("music.ini"), "new") ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        struct stat st {};
        stat(dir.File("music.ini").c_str(), &st);
        EXPECT_EQ(st.st_mode & 07777, c.after);
        EXPECT_EQ(dir.Read("music.ini"), "new");
    }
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
