// An admin's shared list written where it stands: what a kill after each step leaves, and the
// lock taken on the list itself, with no file made beside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "core/musiclist/list_file.h"
#include "os/tempdir.h"
#include "platform/os/file_policy.h"
#include "platform/os/os.h"

namespace quellon::os {
namespace {

using namespace quellon::testing;

// A file in memory that takes `steps` calls that change it or flush it, and then no more: the
// process was killed there. What it holds is what the disk holds.
class KilledAfter final : public RewritableFile {
  public:
    KilledAfter(std::string content, int steps) : bytes(std::move(content)), left_(steps) {}
    std::string bytes;

    FileStatus Lock() override { return {}; }
    void Unlock() override {}
    bool IsNamedBy(const std::string&) override { return true; }
    std::optional<std::size_t> ReadAt(std::uint64_t offset, void* data, std::size_t size,
                                      FileStatus*) override {
        if (offset >= bytes.size()) return 0;
        const std::size_t n = std::min<std::size_t>(size, bytes.size() - offset);
        std::copy_n(bytes.data() + offset, n, static_cast<char*>(data));
        return n;
    }
    FileStatus WriteAt(std::uint64_t offset, std::string_view data) override {
        if (!Step()) return Killed();
        if (bytes.size() < offset + data.size()) bytes.resize(offset + data.size(), '\0');
        bytes.replace(offset, data.size(), data);
        return {};
    }
    FileStatus Truncate(std::uint64_t size) override {
        if (!Step()) return Killed();
        bytes.resize(size, '\0');
        return {};
    }
    FileStatus Flush() override { return Step() ? FileStatus{} : Killed(); }
    bool killed = false;

  private:
    bool Step() {
        if (left_ == 0) killed = true;
        return !killed && left_-- > 0;
    }
    static FileStatus Killed() { return {FileStatus::Kind::Failed, "killed"}; }
    int left_;
};

using Entries = std::multiset<std::pair<std::string, std::string>>;

Entries EntriesOf(const std::string& file, const CodePage& codePage) {
    Entries out;
    for (const auto& e : listfile::ReadEntries(file, codePage))
        out.insert({e.name, e.path.value_or("(none)")});
    return out;
}

bool Holds(const Entries& all, const Entries& part) {
    return std::all_of(part.begin(), part.end(), [&](const auto& e) { return all.count(e) > 0; });
}

std::vector<std::string> LinesOf(std::string_view file) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < file.size();) {
        std::size_t end = file.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = file.size();
        lines.emplace_back(file.substr(at, end - at));
        at = end;
        while (at < file.size() && (file[at] == '\r' || file[at] == '\n')) ++at;
    }
    return lines;
}

TEST(InPlace, AKillAfterAnyStepLosesNoEntry) {
    const auto codePage = MakeGb18030CodePage();
    const std::string a = "a.mp3=/m/a.mp3\r\n",
                      b = "long name b.mp3=/home/host/music/long name b.mp3\r\n",
                      c = "c.mp3=/music/c.mp3\r\n", header = "[\xD2\xF4\xC0\xD6]\r\n",
                      other = "[other]\r\nx=1\r\n";
    struct Case {
        const char* what;
        std::string before;
        ListChange change;
        int steps;  // the writes, truncations and flushes it takes
    };
    const ListChange addC{ListChange::Kind::Set, "c.mp3", "/m/c.mp3"};
    const Case cases[] = {
        {"Add at the end", header + a + b, addC, 2},
        {"Add to an empty file", "", addC, 2},
        {"Add to a file without a last line end", header + a + "b.mp3=/m/b.mp3", addC, 2},
        {"Add before another section", header + a + b + other, addC, 6},
        {"Add of a name already there: a new path",
         header + a + b,
         {ListChange::Kind::Set, "a.mp3", "/elsewhere/a.mp3"},
         6},
        {"Delete of the last entry",
         header + a + b,
         {ListChange::Kind::Remove, "long name b.mp3", {}},
         2},
        {"Delete of the first entry",
         header + a + b + c,
         {ListChange::Kind::Remove, "a.mp3", {}},
         6},
        {"Delete of the only entry, another section after it",
         header + a + other,
         {ListChange::Kind::Remove, "a.mp3", {}},
         6},
        {"Delete in a list with LF line ends",
         "[\xD2\xF4\xC0\xD6]\na.mp3=/a\nb.mp3=/b\n",
         {ListChange::Kind::Remove, "a.mp3", {}},
         6},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        const ListChange changes[] = {each.change};
        const auto changed =
            listfile::ApplyChanges(each.before, changes, *codePage, NameCase::Sensitive);
        ASSERT_TRUE(changed.has_value());
        const std::string& after = *changed;
        const Entries old = EntriesOf(each.before, *codePage), now = EntriesOf(after, *codePage);
        std::set<std::string> known;
        for (const auto& l : LinesOf(each.before)) known.insert(l);
        for (const auto& l : LinesOf(after)) known.insert(l);
        for (int steps = 0;; ++steps) {
            SCOPED_TRACE("killed after step " + std::to_string(steps));
            KilledAfter file(each.before, steps);
            const bool done = RewriteInPlace(file, each.before, after).ok();
            const Entries left = EntriesOf(file.bytes, *codePage);
            EXPECT_TRUE(Holds(left, old) || Holds(left, now)) << file.bytes;
            for (const auto& e : left) {
                EXPECT_TRUE(old.count(e) + now.count(e) > 0) << e.first << " came from nowhere";
                EXPECT_LE(left.count(e), 2u) << e.first;
            }
            for (const auto& line : LinesOf(file.bytes)) {
                const bool blank = line.find_first_not_of(' ') == std::string::npos;
                EXPECT_TRUE(blank || known.contains(line)) << "a line cut short: " << line;
            }
            if (done) {
                EXPECT_EQ(file.bytes, after);
                EXPECT_EQ(steps, each.steps);
                break;
            }
            ASSERT_LT(steps, 20);
        }
    }
}

// Two copies of the program at one list: an admin's, which may write the folder and replaces
// the list, and a user's, which writes it in place. Neither waits in a test: a lock held by
// the other is given up on at once.
class TwoCopies : public ::testing::Test {
  protected:
    TwoCopies() { dir.Write("music.ini", "[x]\r\na=1\r\n"); }
    static std::unique_ptr<FileSystem> Copy() {
        return MakeFileSystemOver(MakeSystemPrimitives(), [](std::chrono::milliseconds) {});
    }
    TempDir dir;
    const std::string list = dir.File("music.ini");
    const std::unique_ptr<FileSystem> admin = Copy();
    const std::unique_ptr<FileSystem> user = Copy();
};

// An admin's copy replaces the shared list while a user's copy writes it in place: neither
// lands between the other's read and write, once the admin's first write has made the lock
// file beside the list.
TEST_F(TwoCopies, AReplaceAndAnInPlaceWriteNeverMeet) {
    {
        const auto lock = admin->LockForUpdate(list);
        ASSERT_NE(lock, nullptr);
        EXPECT_EQ(user->OpenInPlace(list), nullptr) << "an in-place write waits for the replace";
        const FileRead read = admin->ReadAll(list, 1 << 20);
        ASSERT_TRUE(read.ok());
        ASSERT_TRUE(admin->ReplaceAtomically(list, read.bytes + "b=2\r\n"));
    }
    {
        const auto inPlace = user->OpenInPlace(list);
        ASSERT_NE(inPlace, nullptr);
        EXPECT_EQ(admin->LockForUpdate(list), nullptr) << "a replace waits for the in-place write";
        const FileRead read = inPlace->ReadAll(1 << 20);
        ASSERT_TRUE(read.ok());
        EXPECT_EQ(read.bytes, "[x]\r\na=1\r\nb=2\r\n") << "the replaced list is the one read";
        ASSERT_TRUE(inPlace->Rewrite(read.bytes, read.bytes + "c=3\r\n"));
    }
    const auto lock = admin->LockForUpdate(list);
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(admin->ReadAll(list, 1 << 20).bytes, "[x]\r\na=1\r\nb=2\r\nc=3\r\n");
}

#ifndef _WIN32
// Before any lock file stands, the list's own lock keeps a replace from an in-place write; and
// a list replaced after it was opened is told from the one now under its name. (Windows
// replaces no file held open.)
TEST_F(TwoCopies, BeforeAnyLockFileTheListItselfKeepsThemApart) {
    {
        const auto inPlace = user->OpenInPlace(list);
        ASSERT_NE(inPlace, nullptr);
        EXPECT_EQ(admin->LockForUpdate(list), nullptr) << "a replace waits for the in-place write";
    }

    const auto primitives = MakeSystemPrimitives();
    FileStatus status;
    const auto opened = primitives->OpenForRewrite(list, &status);
    ASSERT_NE(opened, nullptr) << status.why;
    EXPECT_TRUE(opened->IsNamedBy(list));
    ASSERT_TRUE(MakeFileSystem()->ReplaceAtomically(list, "[x]\r\n"));
    EXPECT_FALSE(opened->IsNamedBy(list)) << "a new file stands under the name now";
}

// The folder is root's and the list everyone's: nothing can be made beside it. As root the
// folder would take new files all the same, so what the folder holds is what is checked.
TEST(InPlace, TheListIsLockedOnItselfAndNothingIsMadeBesideIt) {
    TempDir dir;
    const std::string list = dir.File("music.ini");
    dir.Write("music.ini", "[x]\r\na=1\r\nb=2\r\n");
    const auto namesInFolder = [&] {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            names.push_back(e.path().filename().string());
        return names;
    };
    const auto files = MakeFileSystem();
    int pauses = 0;
    const auto other =
        MakeFileSystemOver(MakeSystemPrimitives(), [&](std::chrono::milliseconds) { ++pauses; });
    const auto inode = [&] {
        struct stat st {};
        stat(list.c_str(), &st);
        return st.st_ino;
    };
    const auto before = inode();
    {
        const auto held = files->OpenInPlace(list);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(other->OpenInPlace(list), nullptr) << "another copy waits for the lock";
        EXPECT_GT(pauses, 0);
        const FileRead read = held->ReadAll(1 << 20);
        ASSERT_TRUE(read.ok());
        EXPECT_TRUE(held->Rewrite(read.bytes, "[x]\r\nb=2\r\n"));
        EXPECT_EQ(namesInFolder(), std::vector<std::string>{"music.ini"});
    }
    EXPECT_EQ(dir.Read("music.ini"), "[x]\r\nb=2\r\n");
    EXPECT_EQ(inode(), before) << "the same file, not a new one in its place";
    EXPECT_NE(other->OpenInPlace(list), nullptr) << "the lock is let go with the file";
    EXPECT_EQ(files->OpenInPlace(dir.File("missing.ini")), nullptr) << "nothing is made";
    EXPECT_EQ(namesInFolder(), std::vector<std::string>{"music.ini"});
}
#endif

}  // namespace
}  // namespace quellon::os
