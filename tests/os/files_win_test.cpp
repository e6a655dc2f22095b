// What only Windows file systems have: attributes.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>

#include "os/list_board.h"
#include "os/tempdir.h"
#include "platform/os/file_primitives.h"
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

// A list that may not be written fails at once, and its change is kept for later; a list that
// another program holds for a moment is waited for.
TEST(WinFiles, AReadOnlyListIsRefusedAtOnceAndItsChangeKept) {
    using namespace quellon::testing;
    TempDir dir;
    const std::string list = "[\xD2\xF4\xC0\xD6]\r\na.mp3=D:\\a.mp3\r\n";
    dir.Write("music.ini", list);
    SetFileAttributesW((dir.path() / "music.ini").c_str(), FILE_ATTRIBUTE_READONLY);
    const auto files = MakeFileSystem();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(files->ReplaceAtomically(dir.File("music.ini"), "new"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300))
        << "not taken for a file held for a moment";

    {
        ListBoard board(dir.Text(), *files, {std::chrono::hours(1), std::chrono::hours(1)});
        board.Load();
        const auto added = std::chrono::steady_clock::now();
        board.Add("D:\\b.mp3");
        EXPECT_LT(std::chrono::steady_clock::now() - added, std::chrono::milliseconds(500));
        EXPECT_EQ(board.list.items.size(), 2u);
        EXPECT_EQ(board.worker.Unwritten(), 1u);
        EXPECT_EQ(dir.Read("music.ini"), list);
        SetFileAttributesW((dir.path() / "music.ini").c_str(), FILE_ATTRIBUTE_NORMAL);
    }  // closing makes the last attempt, which now goes through
    EXPECT_EQ(dir.Read("music.ini"), list + "b.mp3=D:\\b.mp3\r\n");
}

// What a rename over the list meets, told apart: a read-only file is refused, one whose delete
// is pending (another program deleting it, a sync client replacing it) is held.
TEST(WinFiles, ARenameTellsARefusedFileFromAHeldOne) {
    using Kind = FileStatus::Kind;
    TempDir dir;
    const auto os = MakeSystemPrimitives();
    dir.Write("read-only.ini", "old");
    SetFileAttributesW((dir.path() / "read-only.ini").c_str(), FILE_ATTRIBUTE_READONLY);
    dir.Write("new1", "new");
    // Windows refuses it; Wine lets a rename replace a read-only file.
    const FileStatus refused = os->Replace(dir.File("new1"), dir.File("read-only.ini"));
    if (!refused.ok()) {
        EXPECT_EQ(refused.kind, Kind::Denied) << refused.why;
    }
    SetFileAttributesW((dir.path() / "read-only.ini").c_str(), FILE_ATTRIBUTE_NORMAL);

    dir.Write("pending.ini", "old");
    const HANDLE deleting = CreateFileW((dir.path() / "pending.ini").c_str(), DELETE,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(deleting, INVALID_HANDLE_VALUE);
    FILE_DISPOSITION_INFO disposition{TRUE};
    ASSERT_TRUE(SetFileInformationByHandle(deleting, FileDispositionInfo, &disposition,
                                           sizeof disposition));
    dir.Write("new2", "new");
    const FileStatus held = os->Replace(dir.File("new2"), dir.File("pending.ini"));
    CloseHandle(deleting);
    if (!held.ok()) {
        EXPECT_EQ(held.kind, Kind::Busy) << held.why;
    }
}

// A virus scanner or a sync client holds the list open, without delete sharing, for a second
// while an Add is made: the Add waits for it and is kept.
TEST(WinFiles, AnAddWhileAnotherProgramHoldsTheListIsKept) {
    namespace fs = std::filesystem;
    using namespace quellon::testing;
    TempDir dir;
    const std::string list = "[\xD2\xF4\xC0\xD6]\r\na.mp3=D:\\a.mp3\r\n";
    dir.Write("music.ini", list);
    const fs::path helper = PathOf(MakeExecutableDirectory()->Path()) / "hold_file.exe";
    std::wstring command =
        L"\"" + helper.wstring() + L"\" \"" + (dir.path() / "music.ini").wstring() + L"\" 1000";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, &startup, &process));
    while (!fs::exists(dir.path() / "music.ini.held") &&
           WaitForSingleObject(process.hProcess, 10) == WAIT_TIMEOUT) {
    }
    ASSERT_TRUE(fs::exists(dir.path() / "music.ini.held")) << "the helper never held the file";

    // The hold is real: a plain rename over the file fails while it lasts.
    dir.Write("probe", "x");
    const bool probeReplaced =
        MoveFileExW((dir.path() / "probe").c_str(), (dir.path() / "music.ini").c_str(),
                    MOVEFILE_REPLACE_EXISTING) != 0;

    ListBoard board(dir.Text());
    board.Add("D:\\b.mp3");

    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD exitCode = 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    EXPECT_EQ(exitCode, 0u);
    EXPECT_FALSE(probeReplaced) << "the file was not held";
    EXPECT_EQ(dir.Read("music.ini"), list + "b.mp3=D:\\b.mp3\r\n");
    EXPECT_EQ(board.list.items.size(), 2u);
}

// A list kept in a synced folder, reached through a symbolic link: written through it, the link
// kept, whether the list is there yet or not.
TEST(WinFiles, AListBehindASymbolicLinkIsWrittenThroughIt) {
    namespace fs = std::filesystem;
    using namespace quellon::testing;
    const std::string list = "[\xD2\xF4\xC0\xD6]\r\na.mp3=D:\\a.mp3\r\n";
    const struct {
        const char* what;
        bool absolute, targetExists;
    } cases[] = {
        {"relative link", false, true},
        {"absolute link", true, true},
        {"link to a list not made yet", false, false},
    };
    // Wine makes a link of the host's, which its own calls do not all show as a reparse point.
    if (GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr)
        GTEST_SKIP() << "Wine's links are no Windows links";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        fs::create_directories(dir.path() / "synced");
        fs::create_directories(dir.path() / "program");
        if (c.targetExists) dir.Write("synced/list.ini", list);
        const fs::path target =
            c.absolute ? dir.path() / "synced" / "list.ini" : fs::path(L"..\\synced\\list.ini");
        const fs::path link = dir.path() / "program" / "music.ini";
        // Unprivileged links need the developer mode of Windows 10 and later.
        if (!CreateSymbolicLinkW(link.c_str(), target.c_str(), 0x2) &&
            !CreateSymbolicLinkW(link.c_str(), target.c_str(), 0))
            GTEST_SKIP() << "this system makes no symbolic links here (error " << GetLastError()
                         << ")";
        ListBoard board(Utf8(dir.path() / "program"));
        board.Add("D:\\c.mp3");
        const std::string base = c.targetExists ? list : "[\xD2\xF4\xC0\xD6]\r\n";
        EXPECT_EQ(dir.Read("synced/list.ini"), base + "c.mp3=D:\\c.mp3\r\n");
        EXPECT_NE(Attributes(dir, "program/music.ini") & FILE_ATTRIBUTE_REPARSE_POINT, 0u)
            << "the link stays";
        board.Delete(0);
        EXPECT_EQ(board.list.items.size(), c.targetExists ? 1u : 0u);
    }
}

}  // namespace
}  // namespace quellon::os
