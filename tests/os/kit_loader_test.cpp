// The program's own loader against a kit built the way the real kit is.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <vector>

#include "core/app/paths.h"
#include "os/tempdir.h"
#include "platform/os/os.h"

namespace quellon::os {
namespace {

namespace fs = std::filesystem;
using namespace quellon::testing;

// Joins the directory holding the test executable, the given folder and the kit's file name; the
// second test passes "testkit-no-export" to reach a library that lacks the export.
std::string TestKit(const char* folder = "testkit") {
    return InFolder(InFolder(MakeExecutableDirectory()->Path(), folder), "SkinH_EL.dll");
}

// A path that cannot be opened gives an empty vector, since a failed stream's iterator already
// equals the end, and the first test asserts against that.
std::vector<std::uint8_t> BytesOf(const std::string& path) {
    std::ifstream in(PathOf(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Each test gets its own temporary folder and a loader built from the kit's bytes, so the loader
// carries the image a file on disk must match before it is run.
struct KitLoader : ::testing::Test {
    TempDir dir;
    std::vector<std::uint8_t> image = BytesOf(TestKit());
    std::unique_ptr<SkinKit> kit = MakeSkinKitLoader(image);
    static constexpr char kEmpty[] = "";
};

TEST_F(KitLoader, CallsTheExportWithItsSixArguments) {
    ASSERT_FALSE(image.empty());
    // The kit is copied under a folder with a non-ASCII name, so the path handed to AttachRes must
    // reach the file intact.
    fs::create_directories(dir.path() / PathOf("程序"));
    fs::copy_file(PathOf(TestKit()), dir.path() / PathOf("程序/SkinH_EL.dll"));
    const std::string path = InFolder(dir.File("程序"), "SkinH_EL.dll");
    std::uint8_t data[] = {'.', 'S', 'H', 'E', 0, 0, 0};
    // The test kit answers 7123 to these seven arguments, and -1 to a null, zero-length call; -1
    // comes from the kit itself and is not std::nullopt, which stands for no call made.
    EXPECT_EQ(kit->AttachRes(path, data, 7, kEmpty, 1, 2, 3), 7123);
    EXPECT_EQ(kit->AttachRes(path, nullptr, 0, kEmpty, 0, 0, 0), -1);
}

// Only the program's own kit image runs: whatever else stands in its place means no skin.
TEST_F(KitLoader, AnythingButTheProgramsOwnKitMeansNoCall) {
    // Each file below fails to be the image in its own way: empty, random bytes, one byte short,
    // one bit flipped in the middle, a directory, absent, or a working library without the export.
    dir.Write("empty.dll", "");
    dir.Write("random.dll", std::string(4096, '\x5a'));
    auto shorter = image;
    shorter.pop_back();
    dir.Write("cut.dll", std::string(shorter.begin(), shorter.end()));
    auto changed = image;
    changed[changed.size() / 2] ^= 1;
    dir.Write("changed.dll", std::string(changed.begin(), changed.end()));
    fs::create_directory(dir.path() / "folder.dll");
    fs::copy_file(PathOf(TestKit("testkit-no-export")), dir.path() / "other-library.dll");
    for (const char* name : {"empty.dll", "random.dll", "cut.dll", "changed.dll", "folder.dll",
                             "missing.dll", "other-library.dll"})
        EXPECT_EQ(kit->AttachRes(dir.File(name), nullptr, 0, kEmpty, 0, 0, 0), std::nullopt)
            << name;
    EXPECT_EQ(kit->AttachRes("SkinH_EL.dll", nullptr, 0, kEmpty, 0, 0, 0), std::nullopt)
        << "a bare name is never looked up on the search path";

    // A working library with the export, but not the image this loader carries, never runs.
    const auto other = MakeSkinKitLoader(BytesOf(TestKit("testkit-no-export")));
    // The file at the path is byte for byte the real kit, yet `other` carries the no-export image,
    // so the mismatch alone must stop the call.
    fs::copy_file(PathOf(TestKit()), dir.path() / "planted.dll");
    EXPECT_EQ(other->AttachRes(dir.File("planted.dll"), nullptr, 0, kEmpty, 0, 0, 0), std::nullopt);
}

}  // namespace
}  // namespace quellon::os
