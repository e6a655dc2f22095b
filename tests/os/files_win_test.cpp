// What only Windows file systems have: attributes.
#include <gtest/gtest.h>
#include <windows.h>

#include "os/tempdir.h"
#include "platform/os/os.h"

namespace quellon::os {
namespace {

using quellon::testing::TempDir;

DWORD Attributes(const TempDir& dir, const std::string& name) {
    return GetFileAttributesW((dir.path() / quellon::testing::PathOf(name)).c_str());
}

TEST(WinFiles, HiddenIsTheHiddenAttribute) {
    TempDir dir;
    const auto files = MakeFileSystem();
    dir.Write("SkinH_EL.dll", "x");
    ASSERT_TRUE(files->SetHidden(dir.File("SkinH_EL.dll")));
    EXPECT_NE(Attributes(dir, "SkinH_EL.dll") & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST(WinFiles, AReadOnlyFileIsLeftAsItIs) {
    TempDir dir;
    const auto files = MakeFileSystem();
    dir.Write("music.ini", "old");
    SetFileAttributesW((dir.path() / "music.ini").c_str(), FILE_ATTRIBUTE_READONLY);
    EXPECT_FALSE(files->ReplaceAtomically(dir.File("music.ini"), "new"));
    SetFileAttributesW((dir.path() / "music.ini").c_str(), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(dir.Read("music.ini"), "old");
}

}  // namespace
}  // namespace quellon::os
