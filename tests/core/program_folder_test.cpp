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
    FakeListBox list;
    FakeDialog dialog;
    dialog.path = "/m/a.mp3";
    MusicListPorts ports{unknown, files, codePage, list};
    AddMusicFile(ports, dialog);
    EXPECT_TRUE(files.files.empty()) << "no list written anywhere";
    EXPECT_TRUE(list.items.empty());
}

}  // namespace
}  // namespace quellon
