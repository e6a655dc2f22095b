// What the system says of the folders the location rule rests on.
#include "platform/os/folders.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "os/tempdir.h"

namespace quellon::os {
namespace {

using quellon::testing::TempDir;

TEST(Folders, WhatThisUserMayWrite) {
    TempDir dir;
    dir.Write("music.ini", "[x]\r\n");
    std::filesystem::create_directory(dir.path() / "音乐.ini");
    const struct {
        const char* what;
        bool (*ask)(const std::string&);
        std::string path;
        bool may;
    } cases[] = {
        {"a folder of one's own", MayCreateFilesIn, dir.Text(), true},
        {"a folder that is not there", MayCreateFilesIn, dir.File("gone"), false},
        {"a file for a folder", MayCreateFilesIn, dir.File("music.ini"), false},
        {"a file of one's own", MayWriteFile, dir.File("music.ini"), true},
        {"a file that is not there", MayWriteFile, dir.File("gone.ini"), false},
        {"a folder under a list's name", MayWriteFile, dir.File("音乐.ini"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.ask(c.path), c.may) << c.what;
    std::error_code error;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path(), error), {}), 2)
        << "asking leaves nothing behind";
}

TEST(Folders, TheDataFolderIsMadeWithTheFoldersAboveIt) {
    TempDir dir;
    const auto folders = MakeProgramFolders(dir.File("home/.local/share/quellon"));
    FolderFacts facts = folders->Facts();
    EXPECT_FALSE(facts.dataDirExists);
    EXPECT_FALSE(facts.dataListExists);
    ASSERT_TRUE(folders->MakeDataDir());
    dir.Write("home/.local/share/quellon/music.ini", "");
    facts = folders->Facts();
    EXPECT_TRUE(facts.dataDirExists);
    EXPECT_TRUE(facts.dataListExists);
    EXPECT_EQ(facts.programDir, folders->Path()) << "the program's own folder";
    EXPECT_FALSE(MakeProgramFolders("")->MakeDataDir()) << "no data folder, nothing made";
}

}  // namespace
}  // namespace quellon::os
