// The program's own loader against a kit built the way the real kit is.
#include <gtest/gtest.h>

#include "app/paths.h"
#include "os/tempdir.h"
#include "platform/os/os.h"

namespace quellon::os {
namespace {

namespace fs = std::filesystem;
using namespace quellon::testing;

std::string TestKit(const char* folder = "testkit") {
    return ProgramFilePath(ProgramFilePath(MakeExecutableDirectory()->Path(), folder),
                           "SkinH_EL.dll");
}

TEST(KitLoader, CallsTheExportWithItsSixArguments) {
    TempDir dir;
    fs::create_directories(dir.path() / PathOf("程序"));
    fs::copy_file(PathOf(TestKit()), dir.path() / PathOf("程序/SkinH_EL.dll"));
    const std::string path = ProgramFilePath(dir.File("程序"), "SkinH_EL.dll");
    const auto kit = MakeSkinKitLoader();
    std::uint8_t data[] = {'.', 'S', 'H', 'E', 0, 0, 0};
    static constexpr char kEmpty[] = "";
    EXPECT_EQ(kit->AttachRes(path, data, 7, kEmpty, 1, 2, 3), 7123);
    EXPECT_EQ(kit->AttachRes(path, nullptr, 0, kEmpty, 0, 0, 0), -1);
}

TEST(KitLoader, NoLibraryOrNoExportMeansNoCall) {
    TempDir dir;
    dir.Write("empty.dll", "");
    dir.Write("random.dll", std::string(4096, '\x5a'));
    fs::create_directory(dir.path() / "folder.dll");
    const auto kit = MakeSkinKitLoader();
    fs::copy_file(PathOf(TestKit("testkit-no-export")), dir.path() / "no-export.dll");
    for (const char* name : {"empty.dll", "random.dll", "folder.dll", "missing.dll", "no-export.dll"})
        EXPECT_EQ(kit->AttachRes(dir.File(name), nullptr, 0, "", 0, 0, 0), std::nullopt) << name;
    EXPECT_EQ(kit->AttachRes("SkinH_EL.dll", nullptr, 0, "", 0, 0, 0), std::nullopt)
        << "a bare name is never looked up on the search path";
}

}  // namespace
}  // namespace quellon::os
