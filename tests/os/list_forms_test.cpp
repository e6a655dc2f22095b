// Music lists in the forms people's editors save them: each is read to its entries, then an Add
// and a Delete are made, and the file must come out in the form it went in, every line the
// changes do not touch kept byte for byte.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/musiclist/list_file.h"
#include "os/list_board.h"
#include "os/tempdir.h"
#include "platform/os/os.h"

namespace quellon::os {
namespace {

using ::testing::ElementsAreArray;
using namespace quellon::testing;

enum class Enc { Gb, Utf8, Utf8Mark };

// The lines in the encoding, each followed by `end` (the last one too unless `finalEnd` is
// false).
std::string Bytes(Enc enc, std::string_view end, std::vector<std::string> lines,
                  bool finalEnd = true) {
    const auto cp = MakeGb18030CodePage();
    std::string out = enc == Enc::Utf8Mark ? "\xEF\xBB\xBF" : "";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        out += enc == Enc::Gb ? *cp->FromUtf8(lines[i]) : lines[i];
        if (finalEnd || i + 1 < lines.size()) out += end;
    }
    return out;
}

const std::string kOpening = "开场曲.mp3=D:\\歌曲\\开场曲.mp3";
const std::string kSongB = "Song B.wav=E:\\Audio\\Song B.wav";
const std::string kNewPath = "/m/新歌.mp3";
const std::string kNew = "新歌.mp3=" + kNewPath;

TEST(ListForms, AnAddAndADeleteKeepTheFormOfTheFile) {
    const struct {
        const char* what;
        std::string file;
        std::vector<std::string> names;  // what the list shows
        std::string after;               // after adding 新歌.mp3 and deleting 开场曲.mp3
    } cases[] = {
        {"GB18030, CR LF (the Windows program's own)",
         Bytes(Enc::Gb, "\r\n", {"[音乐]", kOpening, kSongB}),
         {"开场曲.mp3", "Song B.wav"},
         Bytes(Enc::Gb, "\r\n", {"[音乐]", kSongB, kNew})},
        {"GB18030, LF",
         Bytes(Enc::Gb, "\n", {"[音乐]", kOpening, kSongB}),
         {"开场曲.mp3", "Song B.wav"},
         Bytes(Enc::Gb, "\n", {"[音乐]", kSongB, kNew})},
        {"UTF-8, CR LF",
         Bytes(Enc::Utf8, "\r\n", {"[音乐]", kOpening, kSongB}),
         {"开场曲.mp3", "Song B.wav"},
         Bytes(Enc::Utf8, "\r\n", {"[音乐]", kSongB, kNew})},
        {"UTF-8, LF",
         Bytes(Enc::Utf8, "\n", {"[音乐]", kOpening, kSongB}),
         {"开场曲.mp3", "Song B.wav"},
         Bytes(Enc::Utf8, "\n", {"[音乐]", kSongB, kNew})},
        {"UTF-8 with its mark, CR LF",
         Bytes(Enc::Utf8Mark, "\r\n", {"[音乐]", kOpening, kSongB}),
         {"开场曲.mp3", "Song B.wav"},
         Bytes(Enc::Utf8Mark, "\r\n", {"[音乐]", kSongB, kNew})},
        {"UTF-8 with its mark, LF",
         Bytes(Enc::Utf8Mark, "\n", {"[音乐]", kOpening, kSongB}),
         {"开场曲.mp3", "Song B.wav"},
         Bytes(Enc::Utf8Mark, "\n", {"[音乐]", kSongB, kNew})},
        {"CR alone",
         Bytes(Enc::Gb, "\r", {"[音乐]", kOpening, kSongB}),
         {"开场曲.mp3", "Song B.wav"},
         Bytes(Enc::Gb, "\r", {"[音乐]", kSongB, kNew})},
        {"no final line end",
         Bytes(Enc::Gb, "\r\n", {"[音乐]", kOpening, kSongB}, false),
         {"开场曲.mp3", "Song B.wav"},
         Bytes(Enc::Gb, "\r\n", {"[音乐]", kSongB, kNew})},
        {"an empty file", "", {}, Bytes(Enc::Gb, "\r\n", {"[音乐]", kNew})},
        // An older copy read a UTF-8 list as code page 936 and appended its own section: read
        // whole, and made one section in the encoding of the first.
        {"a UTF-8 list with a section appended in code page 936",
         Bytes(Enc::Utf8, "\n", {"[音乐]", kOpening}) +
             Bytes(Enc::Gb, "\r\n", {"[音乐]", kSongB, "开场曲.mp3=D:\\旧\\开场曲.mp3"}),
         {"开场曲.mp3", "Song B.wav", "开场曲.mp3"},
         Bytes(Enc::Utf8, "\n", {"[音乐]", kSongB, kNew})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.Write("music.ini", c.file);
        ListBoard board(dir.Text());
        board.Load();
        EXPECT_THAT(board.list.Texts(), ElementsAreArray(c.names));

        board.Add(kNewPath);
        const auto& names = board.list.Texts();
        const auto opening = std::find(names.begin(), names.end(), "开场曲.mp3");
        board.Delete(opening == names.end() ? -1 : static_cast<int>(opening - names.begin()));
        EXPECT_EQ(dir.Read("music.ini"), c.after);

        ListBoard again(dir.Text());
        again.Load();
        EXPECT_EQ(again.list.Texts(), board.list.Texts()) << "the list reads back as shown";
    }
}

TEST(ListForms, TheEncodingIsTheWritersAndANewListIsTheWindowsPrograms) {
    using listfile::Encoding;
    using listfile::Form;
    using listfile::LineEnd;
    const struct {
        const char* what;
        std::string file;
        Form form;
    } cases[] = {
        {"empty", "", {Encoding::Gb18030, false, LineEnd::CrLf}},
        {"plain ASCII, LF", "[x]\na=b\n", {Encoding::Gb18030, false, LineEnd::Lf}},
        {"a mark alone", "\xEF\xBB\xBF", {Encoding::Utf8, true, LineEnd::CrLf}},
        {"code page 936 that is also valid UTF-8 in part",
         Bytes(Enc::Gb, "\r\n", {"[音乐]", "涓.mp3=/m"}),
         {Encoding::Gb18030, false, LineEnd::CrLf}},
        {"UTF-8 after an ASCII section",
         "[a]\r\nx=1\r\n[音乐]\r\n歌=/m\r\n",
         {Encoding::Utf8, false, LineEnd::CrLf}},
    };
    for (const auto& c : cases) EXPECT_EQ(listfile::FormOf(c.file), c.form) << c.what;
}

}  // namespace
}  // namespace quellon::os
