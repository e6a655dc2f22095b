/*
 * Checks the GB18030 code page converter in both directions, including characters that code page
 * 936 cannot hold and bytes that are not valid text. Then drives the music list through a
 * ListBoard on the real file system. The list files include one with code page bytes and CR LF
 * lines, one in UTF-8 with its mark, and names outside code page 936. Each test loads or adds
 * entries, then checks the shown texts, the calls a double-click makes, and the exact bytes
 * written back.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/app/paths.h"
#include "core/musiclist/musiclist.h"
#include "fakes.h"
#include "os/list_board.h"
#include "os/tempdir.h"
#include "platform/os/os.h"

namespace quellon::os {
namespace {

using ::testing::ElementsAre;
using namespace quellon::testing;

TEST(CodePage, ReadsCodePage936AndStoresWhatItCannotHold) {
    const auto cp = MakeGb18030CodePage();
    const struct {
        const char* text;
        std::string bytes;
    } cases[] = {
        {"音乐", "\xD2\xF4\xC0\xD6"},
        {"开场曲.mp3", "\xBF\xAA\xB3\xA1\xC7\xFA.mp3"},
        {"Song B.wav", "Song B.wav"},
        {"＝", "\xA3\xBD"},
        {"😀", "\x94\x39\xFC\x36"},                     // not in code page 936: four bytes, no "?"
        {"노래", "\x82\x38\xDD\x35\x82\x39\xFC\x33"},  // Korean
        {"𠀀", "\x95\x32\x82\x36"},                    // a rare CJK character
    };
    for (const auto& c : cases) {
        // Each case must round-trip: the text gives exactly these bytes, and the bytes give back
        // the same text.
        EXPECT_EQ(cp->FromUtf8(c.text), c.bytes) << c.text;
        EXPECT_EQ(cp->ToUtf8(c.bytes), c.text) << c.text;
    }
}

TEST(CodePage, InvalidBytesShowAsReplacementCharacters) {
    const auto cp = MakeGb18030CodePage();
    // An invalid byte becomes U+FFFD, encoded as EF BF BD, while the bytes around it are kept.
    EXPECT_EQ(cp->ToUtf8("a\xFF"
                         "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(cp->ToUtf8("ab\xD2"), "ab\xEF\xBF\xBD");  // a character cut off at the end
    // A lone UTF-8 lead byte gives no result at all, rather than partial bytes.
    EXPECT_EQ(cp->FromUtf8("\xC3"), std::nullopt);
}

// The music list on the real file system and code page, with a file written on Windows.
struct RealMusicList : ::testing::Test {
    TempDir dir;
    ListBoard board{dir.Text()};
    FakeListBox& list = board.list;

    // What a double-click on item i asks of the player.
    std::vector<std::string> PlayItem(int i) {
        // A fresh log for each call, so the result holds only what this one double-click asked of
        // the player.
        CallLog log;
        RecordingPlayer player(log);
        board.Play(i, player);
        return log.calls;
    }
};

TEST_F(RealMusicList, LoadsAWindowsFileAndActsOnItemsWithBadBytes) {
    const std::string gbk =
        "[\xD2\xF4\xC0\xD6]\r\n"                                // [音乐]
        "\xBF\xAA\xB3\xA1\xC7\xFA.mp3=D:\\\xB8\xE8\\a.mp3\r\n"  // 开场曲.mp3=D:\歌\a.mp3
        "bad\xFF.mp3=/m/bad.mp3\r\n"                            // not valid text
        "Song B.wav=E:\\Audio\\Song B.wav\r\n";
    dir.Write("music.ini", gbk);
    board.Load();
    EXPECT_THAT(list.Texts(), ElementsAre("开场曲.mp3", "bad\xEF\xBF\xBD.mp3", "Song B.wav"));

    // The item with the bad byte still plays its own path, and deleting it leaves the other lines'
    // bytes untouched.
    EXPECT_THAT(PlayItem(1), ElementsAre("Open /m/bad.mp3", "Play"));
    board.Delete(1);
    EXPECT_EQ(dir.Read("music.ini"),
              "[\xD2\xF4\xC0\xD6]\r\n\xBF\xAA\xB3\xA1\xC7\xFA.mp3=D:\\\xB8\xE8\\a.mp3\r\n"
              "Song B.wav=E:\\Audio\\Song B.wav\r\n");
}

TEST_F(RealMusicList, AFileSavedAsUtf8WithItsMarkStaysUtf8) {
    const std::string utf8 = "\xEF\xBB\xBF[音乐]\r\n开场曲.mp3=/歌曲/开场曲.mp3\r\n";
    dir.Write("music.ini", utf8);
    board.Load();
    EXPECT_THAT(list.Texts(), ElementsAre("开场曲.mp3"));
    board.Add("/歌曲/노래.wav");
    // The mark stays, and the appended entry is written in UTF-8 like the rest of the file.
    EXPECT_EQ(dir.Read("music.ini"), utf8 + "노래.wav=/歌曲/노래.wav\r\n");
    EXPECT_THAT(PlayItem(0), ElementsAre("Open /歌曲/开场曲.mp3", "Play"));
    board.Delete(0);
    EXPECT_EQ(dir.Read("music.ini"), "\xEF\xBB\xBF[音乐]\r\n노래.wav=/歌曲/노래.wav\r\n");
}

TEST_F(RealMusicList, NamesOutsideCodePage936RoundTrip) {
    for (const std::string name : {"😀 party.mp3", "노래.wav", "𠀀.mp3", "a=b.mp3"})
        board.Add(dir.File(name));
    // An "=" in a name is shown as the full-width ＝. The file never gains a "?" for a character it
    // could not hold.
    EXPECT_THAT(list.Texts(), ElementsAre("😀 party.mp3", "노래.wav", "𠀀.mp3", "a＝b.mp3"));
    EXPECT_EQ(dir.Read("music.ini").find('?'), std::string::npos);
    EXPECT_THAT(PlayItem(1), ElementsAre("Open " + dir.File("노래.wav"), "Play"));
}

}  // namespace
}  // namespace quellon::os
