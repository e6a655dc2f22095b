// The music list against hostile files and sudden death: the file is always the old one or the
// new one, whole, and nothing crashes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>

#include "core/musiclist/musiclist.h"
#include "fakes.h"
#include "os/list_board.h"
#include "os/tempdir.h"
#include "platform/os/os.h"

namespace quellon::os {
namespace {

using namespace quellon::testing;
using namespace std::string_literals;

// A fixed seed gives the same bytes on every call, which is why the case table can count the lines
// of a second, identical string.
std::string Garbage(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

// Counted here, apart from the loader: the lines (ended by CR LF, LF or CR) that hold an "=".
std::size_t LinesWithEquals(const std::string& s) {
    // A CR LF pair ends one line, and a lone CR or LF also ends one: "a=b\r\nc\rd=e" splits into
    // "a=b", "c" and "d=e", giving 2.
    std::size_t count = 0, begin = 0;
    for (;;) {
        const auto end = s.find_first_of("\r\n", begin);
        const auto line =
            s.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
        if (line.find('=') != std::string::npos) ++count;
        if (end == std::string::npos) return count;
        // Skipping two bytes at CR LF keeps the pair from producing an empty line between its CR
        // and its LF.
        begin = end + (s.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        // A line end at the very end of the string does not open one more empty line; an empty
        // string returns 0 from the first pass.
        if (begin == s.size()) return count;
    }
}

// Gives the header line, then entries "song i.mp3=/m/song i.mp3" for i from 0 to n-1, each ended
// by CR LF.
std::string Entries(int n, bool finalCrLf = true) {
    std::string s = "[\xD2\xF4\xC0\xD6]\r\n";
    for (int i = 0; i < n; ++i)
        s += "song " + std::to_string(i) + ".mp3=/m/song " + std::to_string(i) + ".mp3\r\n";
    // Drops only the last CR LF, and with n of 0 that is the header's own.
    if (!finalCrLf) s.resize(s.size() - 2);
    return s;
}

TEST(HostileMusicList, LoadsAddsAndDeletesKeepingEveryOtherByte) {
    const struct {
        const char* what;
        std::string file;
        std::size_t items;
    } cases[] = {
        {"a single 5 MB line", std::string(5 << 20, 'x'), 0},
        {"a 5 MB line with =", std::string(5 << 20, 'y') + "=/m/y.mp3", 1},
        {"binary garbage", Garbage(1 << 20, 1), LinesWithEquals(Garbage(1 << 20, 1))},
        {"100,000 entries", Entries(100000), 100000},
        {"no final CR LF", Entries(3, false), 3},
        {"a UTF-8 file with its mark", "\xEF\xBB\xBF[音乐]\r\na.mp3=/a.mp3\r\n", 1},
        {"NUL bytes", "[\xD2\xF4\xC0\xD6]\r\na\0b.mp3=/m/a\0b\r\n"s, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Write("music.ini", c.file);
        ListBoard board(dir.Text());
        board.Load();
        // The expected counts are worked out apart from the loader, so a miscount by the list
        // shows here.
        EXPECT_EQ(board.list.items.size(), c.items);

        board.Add("/m/new one.mp3");
        const std::string added = dir.Read("music.ini");
        EXPECT_EQ(board.list.items.size(), c.items + 1);
        // The new entry is the last item, so deleting it should leave the file as it was loaded.
        board.Delete(static_cast<int>(board.list.items.size()) - 1);
        const std::string after = dir.Read("music.ini");
        EXPECT_EQ(board.list.items.size(), c.items);
        // What was there before stands unchanged, apart from a line end given to a last line.
        EXPECT_EQ(after.substr(0, c.file.size()), c.file);
        // The bound allows only a few bytes beyond the original, such as a line end given to a
        // last line that had none.
        EXPECT_LE(after.size(), c.file.size() + 2 + 2 + 8);
        // Being longer than the file after the delete shows the Add was really written.
        EXPECT_GT(added.size(), after.size());
    }
}

// A process killed at any moment during a run of Adds leaves a whole list: the lines written so
// far, each complete, and nothing torn.
TEST(HostileMusicList, KilledInTheMiddleOfAThousandAdds) {
    // A fixed seed repeats the same kill moments on every run.
    std::mt19937 rng(42);
    for (int round = 0; round < 8; ++round) {
        TempDir dir;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ListBoard board(dir.Text());
            for (int i = 0; i < 1000; ++i) board.Add("/m/song " + std::to_string(i) + ".mp3");
            // _exit leaves without the exit handlers and static destructors the child inherited
            // from the test process.
            _exit(0);
        }
        // The wait runs from 2 ms to just under 62 ms, so the kill can land before the first write
        // or anywhere in the run.
        usleep(2000 + rng() % 60000);
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);

        const std::string file = dir.Read("music.ini");
        int count = 0;
        while (file.size() > Entries(count).size() && file.starts_with(Entries(count + 1))) ++count;
        EXPECT_TRUE(file.empty() || file == Entries(count))
            << "round " << round << ": " << file.size() << " bytes, " << count << " whole entries";
        std::size_t leftovers = 0;
        for (const auto& e : std::filesystem::directory_iterator(dir.path()))
            if (e.path().filename() != "music.ini" && e.path().filename() != "music.ini.lock")
                ++leftovers;
        EXPECT_LE(leftovers, 1u) << "at most the one temporary file being written when killed";
    }
}

TEST(HostileMusicList, AFullDiskChangesNothing) {
    TempDir dir;
    const auto small = dir.path() / "small";
    std::filesystem::create_directory(small);
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no permission to mount a small tmpfs here";
    {
        // With the original already near 40 KB, a second whole copy cannot fit in 64 KB, so the
        // new list can never be written completely.
        const std::string start = Entries(1200);  // about 40 KB: a second copy does not fit
        std::ofstream(small / "music.ini", std::ios::binary) << start;
        ListBoard board(small.string());
        board.Load();
        board.Add("/m/one more.mp3");
        EXPECT_FALSE(board.worker.Close(std::chrono::seconds(10)));
        std::ifstream in(small / "music.ini", std::ios::binary);
        const std::string now((std::istreambuf_iterator<char>(in)), {});
        // The list on disk must still be exactly the starting bytes.
        EXPECT_EQ(now, start);
        EXPECT_EQ(board.list.items.size(), 1201u) << "kept for this run";
    }
    // Unmounted only after the block, once the board and the stream are gone, since a file still
    // open keeps the mount busy.
    umount(small.c_str());
}

}  // namespace
}  // namespace quellon::os
