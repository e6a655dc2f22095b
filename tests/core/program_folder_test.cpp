// A program folder that cannot be known: nothing is read from or written to any other folder.
#include <gtest/gtest.h>

#include "core/musiclist/musiclist.h"
#include "core/skins/skins.h"
#include "fakes.h"

namespace quellon {
namespace {

using namespace quellon::testing;

TEST(HostileFolder, AnUnknownProgramFolderMeansNoKitAndNoList) {
    MemoryFileSystem files;
    FixedDirectory unknown("");
    CallLog log;
    RecordingKit kit(log);
    const std::vector<std::uint8_t> image(10, 1);
    SkinPorts skinPorts{unknown, files, kit, image, {}};
    ActivateSkin(skinPorts, 13);
    EXPECT_TRUE(files.files.empty()) << "no kit written anywhere";
    Utf8CodePage codePage;
    MusicBoard board("", Borrowed<FileSystem>(files), Borrowed<const CodePage>(codePage));
    board.Load();
    board.Add("/m/a.mp3");
    EXPECT_TRUE(files.files.empty()) << "no list written anywhere";
    EXPECT_EQ(files.writes, 0);
    EXPECT_EQ(board.list.items.size(), 1u) << "the list holds it for this run";
}

}  // namespace
}  // namespace quellon
