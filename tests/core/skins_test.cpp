/*
 * Tests skin activation. ActivateSkin first makes sure the kit file SkinH_EL.dll exists, beside
 * the program or in a data folder when the program folder cannot be written. It then makes exactly
 * one AttachRes call to the recording kit, carrying a copy of the numbered skin block. The fixture
 * builds 33 small blocks and a table over them, and Ports bundles the directory, files, kit, kit
 * image and table. Further tests cover setup order and the skin block format's encoding and
 * rejection of malformed blocks.
 */
#include "core/skins/skins.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>

#include "core/app/paths.h"
#include "core/app/setup.h"
#include "core/skins/skin_format.h"
#include "fakes.h"

namespace quellon {
namespace {

using ::testing::ElementsAre;
using namespace quellon::testing;

struct SkinFixture : ::testing::Test {
    CallLog log;
    RecordingKit kit{log};
    FixedDirectory dir{"/opt/board"};
    MemoryFileSystem files;
    // The kit image holds NUL bytes, so the check after writing builds its string with an explicit
    // length of 6.
    const std::array<std::uint8_t, 6> image{'K', 'I', 'T', 0, 1, 2};
    std::vector<std::vector<std::uint8_t>> blocks;
    std::vector<Bytes> table;
    const std::string kitPath = ProgramFilePath("/opt/board", "SkinH_EL.dll", kHostPaths);

    void SetUp() override {
        // Each block ends in its own number, so the test can tell which of the 33 was handed over.
        // The table is filled in SetUp, after the blocks exist.
        for (int n = 1; n <= 33; ++n) blocks.push_back({'.', 'S', 'H', 'E', std::uint8_t(n)});
        for (const auto& b : blocks) table.emplace_back(b);
    }
    SkinPorts Ports() { return {dir, files, kit, image, table}; }
};

using SkinKitFile = SkinFixture;

// A missing kit file is written from the image and marked hidden.
TEST_F(SkinKitFile, WrittenWhenMissingAndHidden) {
    EnsureSkinKitFile(Ports());
    EXPECT_EQ(files.files[kitPath], std::string("KIT\0\1\2", 6));
    EXPECT_THAT(files.hidden, ElementsAre(kitPath));
}

// Any existing file, even an empty one, counts as present. It is neither overwritten nor hidden.
TEST_F(SkinKitFile, AnyFileAtThePathIsLeftAlone) {
    for (const std::string& content : {std::string(), std::string("user's own")}) {
        files.files[kitPath] = content;
        files.hidden.clear();
        EnsureSkinKitFile(Ports());
        EXPECT_EQ(files.files[kitPath], content);
        EXPECT_TRUE(files.hidden.empty());
    }
}

TEST_F(SkinKitFile, AFailedWriteStillCallsTheKit) {
    files.failWrites = true;
    ActivateSkin(Ports(), 13);
    EXPECT_EQ(log.calls.size(), 1u);
}

TEST_F(SkinKitFile, AnInstalledProgramKeepsItInTheDataFolderMadeForIt) {
    // The program folder is not writable. The data folder is made only when absent. When making it
    // fails nothing is written, yet AttachRes still names the data path.
    dir.facts.programDirWritable = false;
    dir.facts.dataDir = ProgramFilePath("/home/ann", "quellon", kHostPaths);
    const std::string dataKit = ProgramFilePath(dir.facts.dataDir, "SkinH_EL.dll", kHostPaths);
    const struct {
        bool dataDirExists, makeWorks;
        int made;
        bool written;
    } cases[] = {{false, true, 1, true}, {true, true, 0, true}, {false, false, 1, false}};
    for (const auto& c : cases) {
        files.files.clear();
        log.calls.clear();
        dir.dataDirsMade = 0;
        dir.facts.dataDirExists = c.dataDirExists;
        dir.makeDataDirWorks = c.makeWorks;
        ActivateSkin(Ports(), 13);
        EXPECT_EQ(dir.dataDirsMade, c.made);
        EXPECT_EQ(files.Exists(dataKit), c.written);
        EXPECT_FALSE(files.Exists(kitPath)) << "nothing beside the program";
        EXPECT_THAT(log.calls, ElementsAre(::testing::StartsWith("AttachRes " + dataKit + " data")))
            << "loaded from where it was written, even when that failed";
    }
}

using Activate = SkinFixture;

// Numbers 1 to 33 hand over a 5-byte block, and any other number hands over null with length 0.
// The kit must receive a copy, so its data pointer differs from the table block's own bytes.
TEST_F(Activate, HandsAPrivateCopyOfTheChosenSkin) {
    const struct {
        int n;
        const char* call;
    } cases[] = {
        {13, "data 5 '' 0 0 0"}, {1, "data 5 '' 0 0 0"},  {33, "data 5 '' 0 0 0"},
        {0, "null 0 '' 0 0 0"},  {34, "null 0 '' 0 0 0"}, {-1, "null 0 '' 0 0 0"},
    };
    for (const auto& c : cases) {
        log.calls.clear();
        files.files.clear();
        ActivateSkin(Ports(), c.n);
        EXPECT_TRUE(files.Exists(kitPath)) << "the kit file comes first, whatever the number";
        EXPECT_THAT(log.calls, ElementsAre("AttachRes " + kitPath + " " + c.call)) << c.n;
        ASSERT_NE(kit.lastText, nullptr);
        if (c.n >= 1 && c.n <= 33) {
            EXPECT_EQ(kit.lastBytes.back(), c.n);
            EXPECT_NE(kit.lastData, blocks[static_cast<std::size_t>(c.n - 1)].data())
                << "the table's own bytes are never handed out";
        }
    }
}

// Setup makes one AttachRes call and empties the list at once. The entries appear only after
// Settle lets the worker read music.ini.
TEST_F(Activate, SetUpAppliesTheSkinThenLoadsTheList) {
    Utf8CodePage codePage;
    files.files[ProgramFilePath("/opt/board", "music.ini", kHostPaths)] =
        "[音乐]\r\na=1\r\nb=2\r\n";
    MusicBoard board("/opt/board", Borrowed<FileSystem>(files), Borrowed<const CodePage>(codePage));
    board.list.AddItem("stale", "stale");
    MainWindowCreated(Ports(), board.ports);
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_THAT(log.calls[0], ::testing::StartsWith("AttachRes " + kitPath + " data"));
    EXPECT_TRUE(board.list.items.empty()) << "emptied at once";
    board.Settle();
    EXPECT_THAT(board.list.Texts(), ElementsAre("a", "b"));
}

TEST(SkinFormat, EncodesToTheExactLengthAndParsesBack) {
    const skins::Skin skin{
        "Crimson", {{"window", 0xeceef2}, {"accent", 0xc0392b}}, "QPushButton { color: red; }"};
    // The encoder pads to exactly the asked size, 4000 here, and starts the block with ".SHE". A
    // size too small for the skin gives no block.
    const auto block = skins::EncodeSkin(skin, 4000);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->size(), 4000u);
    EXPECT_EQ(std::string(block->begin(), block->begin() + 4), ".SHE");
    const auto parsed = skins::ParseSkin(*block);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->name, skin.name);
    EXPECT_EQ(parsed->colours, skin.colours);
    EXPECT_EQ(parsed->styleSheet, skin.styleSheet);
    EXPECT_FALSE(skins::EncodeSkin(skin, 40)) << "too small to hold it";
}

TEST(SkinFormat, RejectsMalformedBlocks) {
    const skins::Skin skin{"n", {{"window", 0x123456}}, "x"};
    const auto good = *skins::EncodeSkin(skin, 200);
    // Each case changes one byte of a valid 200-byte block at the offset its label names, so that
    // single fault alone must cause rejection.
    auto with = [&](std::size_t at, std::uint8_t v) {
        auto b = good;
        b[at] = v;
        return b;
    };
    const struct {
        const char* what;
        std::vector<std::uint8_t> block;
    } cases[] = {
        {"empty", {}},
        {"magic only", {'.', 'S', 'H', 'E'}},
        {"wrong magic", with(1, 'X')},
        {"wrong version", with(4, 9)},
        {"too many sections", with(7, 0xFF)},
        {"section longer than the block", with(12, 0xFF)},
        {"truncated", std::vector<std::uint8_t>(good.begin(), good.end() - 1)},
        {"trailing bytes",
         [&] {
             auto b = good;
             b.push_back(0);
             return b;
         }()},
        {"bad colour", with(8 + 8 + 1 + 8 + 8, 'Z')},
    };
    for (const auto& c : cases) EXPECT_FALSE(skins::ParseSkin(c.block)) << c.what;
}

}  // namespace
}  // namespace quellon
