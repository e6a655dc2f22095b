// The real skin kit, written from the program's own image and loaded from a program folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <functional>
#include <set>

#include "core/app/paths.h"
#include "core/skins/skin_format.h"
#include "core/skins/skins.h"
#include "fakes.h"
#include "os/tempdir.h"
#include "platform/embedded.h"
#include "platform/os/os.h"
#include "platform/qt/main_window.h"

namespace quellon {
namespace {

using namespace quellon::testing;

// The expected byte length of each skin block, in table order. Block i is reported as skin i + 1.
constexpr std::size_t kLengths[33] = {15574, 9533,  19786, 19497, 17699, 41098, 12564, 18930, 13192,
                                      24409, 30738, 8321,  26370, 15733, 12105, 23603, 20863, 16746,
                                      11676, 17997, 12882, 37461, 30958, 25715, 34523, 28961, 29447,
                                      15562, 20738, 18765, 31134, 44110, 20275};

TEST(SkinTable, ThirtyThreeDistinctWellFormedBlocksOfTheirLengths) {
    const auto table = assets::SkinTable();
    ASSERT_EQ(table.size(), 33u);
    std::set<std::string> seen, names;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Bytes b = table[i];
        EXPECT_EQ(b.size(), kLengths[i]) << "skin " << i + 1;
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), ".SHE");
        // Comparing whole blocks catches two table entries that hold the same bytes.
        EXPECT_TRUE(seen.insert(std::string(b.begin(), b.end())).second);
        const auto skin = skins::ParseSkin(b);
        ASSERT_TRUE(skin) << "skin " << i + 1;
        // Names must also be unique, so each parsed skin can be told apart by name.
        EXPECT_TRUE(names.insert(skin->name).second);
        EXPECT_NE(skin->styleSheet.find("QPushButton"), std::string::npos);
    }
}

// Members are built in declaration order, so the folder exists before `programDir` uses it, and
// `kit` exists before `ports` refers to it.
struct Kit : ::testing::Test {
    TempDir dir;
    FixedDirectory programDir{dir.Text()};
    std::shared_ptr<FileSystem> files = os::MakeFileSystem();
    std::unique_ptr<SkinKit> kit = os::MakeSkinKitLoader(assets::KitImage());
    SkinPorts ports{programDir, *files, *kit, assets::KitImage(), assets::SkinTable()};
};

TEST_F(Kit, ImageIsWrittenWholeWhenMissingAndAgainAfterDeletion) {
    ASSERT_EQ(assets::KitImage().size(), 88576u);
    // Round one writes the image into an empty folder. Round two writes it again after the file
    // was deleted at the end of round one.
    for (int round = 0; round < 2; ++round) {
        EnsureSkinKitFile(ports);
        const std::string onDisk = dir.Read("SkinH_EL.dll");
        EXPECT_EQ(onDisk, std::string(assets::KitImage().begin(), assets::KitImage().end()));
        std::filesystem::remove(dir.path() / "SkinH_EL.dll");
    }
}

TEST_F(Kit, SkinThirteenChangesTheLookAndBadDataChangesNothing) {
    EnsureSkinKitFile(ports);
    const std::string path = dir.File("SkinH_EL.dll");
    const QString sheetBefore = qApp->styleSheet();
    const QColor windowBefore = QApplication::palette().color(QPalette::Window);

    static constexpr char kEmpty[] = "";
    EXPECT_NE(kit->AttachRes(path, nullptr, 0, kEmpty, 0, 0, 0), 0);
    // 26370 is the length of skin 13 (kLengths[12]). With the ".SHE" start too, this block differs
    // from the real one only in content.
    std::vector<std::uint8_t> garbage(26370, 0x5A);
    std::copy_n(".SHE", 4, garbage.begin());
    // Both calls attach (non-zero), the second with data that is not a real skin.
    EXPECT_NE(kit->AttachRes(path, garbage.data(), int(garbage.size()), kEmpty, 0, 0, 0), 0);
    ActivateSkin(ports, 0);
    EXPECT_EQ(qApp->styleSheet(), sheetBefore);
    // Activating skin number 0 must leave both the style sheet and the window colour as they were.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), windowBefore);

    ActivateSkin(ports, 13);
    // Skin numbers count from 1, so skin 13 is table index 12.
    const auto skin = skins::ParseSkin(assets::SkinTable()[12]);
    ASSERT_TRUE(skin);
    EXPECT_EQ(qApp->styleSheet().toStdString(), skin->styleSheet);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(0xec, 0xee, 0xf2));
}

// Start-up with a kit file that cannot give a skin: the window is built, the list is loaded,
// and the look stays the plain one.
TEST_F(Kit, StartUpCompletesWithoutASkinWhenTheKitFileIsBad) {
    // A test library placed next to the test executable, in a folder named testkit-no-export.
    const std::string noExport = InFolder(
        InFolder(os::MakeExecutableDirectory()->Path(), "testkit-no-export"), "SkinH_EL.dll");
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"empty", [&] { dir.Write("SkinH_EL.dll", ""); }},
        {"random bytes", [&] { dir.Write("SkinH_EL.dll", std::string(88576, '\x3c')); }},
        {"a library without the export",
         [&] { std::filesystem::copy_file(PathOf(noExport), dir.path() / "SkinH_EL.dll"); }},
        {"a folder", [&] { std::filesystem::create_directory(dir.path() / "SkinH_EL.dll"); }},
        // A library that works and has the export, but is not the program's own image.
        {"another library with the export",
         [&] {
             const std::string other = InFolder(
                 InFolder(os::MakeExecutableDirectory()->Path(), "testkit"), "SkinH_EL.dll");
             std::filesystem::copy_file(PathOf(other), dir.path() / "SkinH_EL.dll");
         }},
        {"the program's own kit with one byte changed",
         [&] {
             std::string image(assets::KitImage().begin(), assets::KitImage().end());
             // Flips one bit at offset 1000. The length stays 88576, so only a check of the bytes
             // themselves can reject this file.
             image[1000] ^= 1;
             dir.Write("SkinH_EL.dll", image);
         }},
#ifndef _WIN32
        // Even the right bytes are not loaded through a link: it could be pointed elsewhere.
        {"a link to the program's own kit",
         [&] {
             dir.Write("elsewhere.dll",
                       std::string(assets::KitImage().begin(), assets::KitImage().end()));
             std::filesystem::create_symlink(dir.path() / "elsewhere.dll",
                                             dir.path() / "SkinH_EL.dll");
         }},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // `remove_all` also clears the folder left by the "a folder" case before the next case is
        // built.
        std::filesystem::remove_all(dir.path() / "SkinH_EL.dll");
        c.make();
        // A list with one entry. Seeing its count reach 1 shows that start-up carried on past the
        // kit.
        dir.Write("music.ini", "[\xD2\xF4\xC0\xD6]\r\na.mp3=/a.mp3\r\n");
        std::shared_ptr<const CodePage> codePage = os::MakeGb18030CodePage();
        auto loader = os::MakeSkinKitLoader(assets::KitImage());
        CallLog log;
        RecordingPlayer player(log);
        RecordingUrls urls(log);
        // Not owned: the test's folder outlives the window.
        const std::shared_ptr<ProgramFolders> folders(&programDir, [](ProgramFolders*) {});
        // Built with a fresh loader for each case, so nothing loaded in an earlier case is reused.
        qt::MainWindow window({folders, files, codePage, player, player, *loader, urls,
                               assets::KitImage(), assets::SkinTable()});
        // Checked straight after construction. The list is then allowed up to 20 s to load.
        EXPECT_TRUE(qApp->styleSheet().isEmpty());
        auto* list = window.findChild<QListWidget*>(QStringLiteral("列表框1"));
        ASSERT_NE(list, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return list->count() == 1; }, 20000));
    }
}

}  // namespace
}  // namespace quellon
