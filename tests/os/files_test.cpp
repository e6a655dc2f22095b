#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "os/tempdir.h"
#include "platform/os/os.h"

namespace quellon::os {
namespace {

namespace fs = std::filesystem;
using quellon::testing::TempDir;

TEST(Files, ReadAllGivesBytesOrNothing) {
    TempDir dir;
    const auto files = MakeFileSystem();
    const std::string bytes("a\0b\r\n\xff", 6);
    dir.Write("f", bytes);
    fs::create_directory(dir.path() / "d");
    EXPECT_EQ(files->ReadAll(dir.File("f")), bytes);
    EXPECT_EQ(files->ReadAll(dir.File("missing")), std::nullopt);
    EXPECT_EQ(files->ReadAll(dir.File("d")), std::nullopt) << "a folder is not a file";
    EXPECT_TRUE(files->Exists(dir.File("d")));
}

TEST(Files, ReplaceKeepsModeAndLeavesNoTemporaryFile) {
    TempDir dir;
    const auto files = MakeFileSystem();
    dir.Write("music.ini", "old");
    fs::permissions(dir.path() / "music.ini", fs::perms(0640));
    ASSERT_TRUE(files->ReplaceAtomically(dir.File("music.ini"), "new"));
    EXPECT_EQ(dir.Read("music.ini"), "new");
    EXPECT_EQ(fs::status(dir.path() / "music.ini").permissions(), fs::perms(0640));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
    ASSERT_TRUE(files->ReplaceAtomically(dir.File("created.ini"), "x"));
    EXPECT_EQ(dir.Read("created.ini"), "x");
}

TEST(Files, AReplaceThatCannotFinishLeavesTheOldFileWhole) {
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
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

    EXPECT_FALSE(files->ReplaceAtomically(dir.File("no-such-folder/music.ini"), "x"));
}

TEST(Files, ReadOnlyFolderRefusesTheWrite) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    TempDir dir;
    const auto files = MakeFileSystem();
    dir.Write("music.ini", "old");
    fs::permissions(dir.path(), fs::perms(0555));
    EXPECT_FALSE(files->ReplaceAtomically(dir.File("music.ini"), "new"));
    fs::permissions(dir.path(), fs::perms(0755));
    EXPECT_EQ(dir.Read("music.ini"), "old");
}

TEST(Files, WriteNewCreatesTheFileWithItsBytes) {
    TempDir dir;
    const auto files = MakeFileSystem();
    const std::uint8_t bytes[] = {0, 1, 2, 255};
    ASSERT_TRUE(files->WriteNew(dir.File("SkinH_EL.dll"), bytes));
    EXPECT_EQ(dir.Read("SkinH_EL.dll"), std::string("\0\1\2\xff", 4));
    EXPECT_TRUE(files->SetHidden(dir.File("SkinH_EL.dll")));
    EXPECT_TRUE(fs::exists(dir.path() / "SkinH_EL.dll")) << "hiding keeps the file's name";
}

TEST(ProgramDirectory, IsTheFolderOfTheRunningExecutable) {
    const auto dir = MakeExecutableDirectory();
    EXPECT_EQ(fs::path(dir->Path()), fs::canonical("/proc/self/exe").parent_path());
    EXPECT_FALSE(dir->Path().ends_with('/'));
}

}  // namespace
}  // namespace quellon::os
