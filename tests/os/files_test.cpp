// The file system adapter, as every OS must behave.
#include <gtest/gtest.h>

#include "os/tempdir.h"
#include "platform/os/os.h"

namespace quellon::os {
namespace {

namespace fs = std::filesystem;
using quellon::testing::PathOf;
using quellon::testing::TempDir;

TEST(Files, ReadAllGivesBytesOrSaysWhyNot) {
    TempDir dir;
    const auto files = MakeFileSystem();
    const std::string bytes("a\0b\r\n\xff", 6);
    dir.Write("歌曲 list.ini", bytes);
    fs::create_directory(dir.path() / "d");
    using S = FileRead::Status;
    const struct {
        const char* name;
        std::size_t limit;
        S status;
        std::string bytes;
    } cases[] = {
        {"歌曲 list.ini", 100, S::Ok, bytes},    {"歌曲 list.ini", 6, S::Ok, bytes},
        {"歌曲 list.ini", 5, S::Unreadable, ""},  // over the limit: not read at all
        {"missing", 100, S::Missing, ""},        {"no-such-folder/x", 100, S::Missing, ""},
        {"d", 100, S::Unreadable, ""},  // a folder is there, but is no file
    };
    for (const auto& c : cases) {
        const FileRead read = files->ReadAll(dir.File(c.name), c.limit);
        EXPECT_EQ(read.status, c.status) << c.name << " " << c.limit;
        EXPECT_EQ(read.bytes, c.bytes) << c.name << " " << c.limit;
    }
    EXPECT_TRUE(files->Exists(dir.File("d")));
    EXPECT_TRUE(files->Exists(dir.File("歌曲 list.ini")));
    EXPECT_FALSE(files->Exists(dir.File("missing")));
}

TEST(Files, ReplaceSwapsContentsAndLeavesNoTemporaryFile) {
    TempDir dir;
    const auto files = MakeFileSystem();
    dir.Write("music.ini", "old");
    ASSERT_TRUE(files->ReplaceAtomically(dir.File("music.ini"), "new"));
    EXPECT_EQ(dir.Read("music.ini"), "new");
    ASSERT_TRUE(files->ReplaceAtomically(dir.File("新.ini"), "x"));
    EXPECT_EQ(dir.Read("新.ini"), "x");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
    EXPECT_FALSE(files->ReplaceAtomically(dir.File("no-such-folder/music.ini"), "x"));
}

TEST(Files, CreateWritesANewFileWholeAndNeverReplaces) {
    TempDir dir;
    const auto files = MakeFileSystem();
    const std::uint8_t bytes[] = {0, 1, 2, 255};
    ASSERT_TRUE(files->CreateAtomically(dir.File("SkinH_EL.dll"), bytes));
    EXPECT_EQ(dir.Read("SkinH_EL.dll"), std::string("\0\1\2\xff", 4));
    EXPECT_TRUE(files->SetHidden(dir.File("SkinH_EL.dll")));
    EXPECT_TRUE(fs::exists(dir.path() / "SkinH_EL.dll")) << "hiding keeps the file's name";
    EXPECT_FALSE(files->CreateAtomically(dir.File("no-such-folder/x"), bytes));

    dir.Write("taken", "mine");
    EXPECT_FALSE(files->CreateAtomically(dir.File("taken"), bytes));
    EXPECT_EQ(dir.Read("taken"), "mine");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
        << "no temporary file is left behind";
}

TEST(Files, TheUpdateLockIsHeldByOneAtATime) {
    TempDir dir;
    const auto files = MakeFileSystem();
    const std::string list = dir.File("music.ini");
    auto held = files->LockForUpdate(list);
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(files->LockForUpdate(list), nullptr)
        << "a second holder waits a moment, then gives up";
    held.reset();
    EXPECT_NE(files->LockForUpdate(list), nullptr);
    EXPECT_EQ(files->LockForUpdate(dir.File("no-such-folder/music.ini")), nullptr);
}

TEST(ProgramDirectory, IsTheFolderOfTheRunningExecutable) {
    const std::string dir = MakeExecutableDirectory()->Path();
    EXPECT_FALSE(dir.ends_with('/') || dir.ends_with('\\'));
    const fs::path self = PathOf(dir) / "os_tests";
    EXPECT_TRUE(fs::exists(self) || fs::exists(fs::path(self) += ".exe")) << dir;
}

}  // namespace
}  // namespace quellon::os
