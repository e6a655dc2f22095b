/*
 * Tests the text-level INI helpers that list, read, write and delete keys. Each helper takes the
 * whole file as a string and returns a value or a new string. Most tests are tables of input and
 * expected output. Across the cases, only CR LF ends a line, a leading UTF-8 mark is kept out of
 * the first key, and KeyCase decides whether keys compare byte for byte or ignoring letter case.
 */
#include "core/musiclist/ini.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quellon::ini {
namespace {

using ::testing::ElementsAreArray;

// The `what` field names the case in failure output; `keys` are expected in file order.
struct ListCase {
    const char* what;
    std::string file;
    std::vector<std::string_view> keys;
};

TEST(IniList, KeysOfEveryLineWithAnEqualsSign) {
    // Every line holding '=' counts, whatever its section, and its key is the raw text before the
    // first '='. So "a=b=c" gives "a", and the LF-only file is a single line whose key runs up to
    // its first '='.
    const ListCase cases[] = {
        {"empty file", "", {}},
        {"header only", "[音乐]\r\n", {}},
        {"two entries",
         "[音乐]\r\n开场曲.mp3=D:\\歌曲\\开场曲.mp3\r\nSong B.wav=E:\\Audio\\Song B.wav\r\n",
         {"开场曲.mp3", "Song B.wav"}},
        {"no final CR LF", "[音乐]\r\na.mp3=/a.mp3", {"a.mp3"}},
        {"blank lines", "\r\n[音乐]\r\n\r\na.mp3=/a\r\n\r\n", {"a.mp3"}},
        {"line starting with =", "[音乐]\r\n=/nameless.mp3\r\n", {""}},
        {"several =", "[音乐]\r\na=b=c\r\n", {"a"}},
        {"blanks around =", "[音乐]\r\n a.mp3 = /a.mp3\r\n", {" a.mp3 "}},
        {"second section", "[音乐]\r\na=1\r\n[其他]\r\nb=2\r\n", {"a", "b"}},
        {"LF only is one line", "[音乐]\na=1\nb=2\n", {"[音乐]\na"}},
        {"lone CR does not split", "[音乐]\r\na=1\rb=2\r\n", {"a"}},
        {"line without =", "[音乐]\r\njunk\r\na=1\r\n", {"a"}},
        {"UTF-8 mark before the first line",
         "\xEF\xBB\xBF"
         "a=1\r\n",
         {"a"}},
    };
    for (const auto& c : cases) EXPECT_THAT(ListKeys(c.file), ElementsAreArray(c.keys)) << c.what;
}

// kTwo is one section with two entries, used as the starting file by several cases.
const std::string kTwo = "[音乐]\r\na.mp3=/m/a.mp3\r\nb.mp3=/m/b.mp3\r\n";

struct WriteCase {
    const char* what;
    std::string before;
    std::string key, value;
    std::string after;
};

TEST(IniWrite, ChangesOnlyTheLineOfItsKey) {
    // A matching key's line is rewritten without its blanks. A new key goes after the section's
    // last entry, ahead of the blank lines before the next section. A missing section is appended
    // at the end, after a CR LF if the file lacks one; the LF-only case ends "\n" and so still
    // gets "\r\n".
    const WriteCase cases[] = {
        {"missing file", "", "a.mp3", "/m/a.mp3", "[音乐]\r\na.mp3=/m/a.mp3\r\n"},
        {"new key at the end of the section", kTwo, "c.mp3", "/c.mp3", kTwo + "c.mp3=/c.mp3\r\n"},
        {"same key replaces its value", kTwo, "a.mp3", "/n/a.mp3",
         "[音乐]\r\na.mp3=/n/a.mp3\r\nb.mp3=/m/b.mp3\r\n"},
        {"blanks around = still match", "[音乐]\r\n a.mp3 = /old\r\nz=1\r\n", "a.mp3", "/new",
         "[音乐]\r\na.mp3=/new\r\nz=1\r\n"},
        {"last line without CR LF", "[音乐]\r\na=1", "b", "2", "[音乐]\r\na=1\r\nb=2\r\n"},
        {"header without CR LF", "[音乐]", "b", "2", "[音乐]\r\nb=2\r\n"},
        {"before the next section, keeping blank lines", "[音乐]\r\na=1\r\n\r\n[x]\r\ny=2\r\n", "b",
         "3", "[音乐]\r\na=1\r\nb=3\r\n\r\n[x]\r\ny=2\r\n"},
        {"same key in another section is a different key", "[x]\r\na=1\r\n", "a", "2",
         "[x]\r\na=1\r\n[音乐]\r\na=2\r\n"},
        {"file without the section", "; note\r\n", "a", "1", "; note\r\n[音乐]\r\na=1\r\n"},
        {"LF-only file gets a line end first", "x=1\n", "a", "1", "x=1\n\r\n[音乐]\r\na=1\r\n"},
        {"UTF-8 mark stays in front", "\xEF\xBB\xBF[音乐]\r\na=1\r\n", "b", "2",
         "\xEF\xBB\xBF[音乐]\r\na=1\r\nb=2\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WriteValue(c.before, "音乐", c.key, c.value, KeyCase::Sensitive), c.after)
            << c.what;
}

TEST(IniWrite, KeysCompareAsTheFileSystemDoes) {
    const std::string file = "[音乐]\r\nSong.mp3=/old\r\n";
    // An insensitive match rewrites the line with the caller's spelling of the key.
    EXPECT_EQ(WriteValue(file, "音乐", "song.mp3", "/new", KeyCase::Insensitive),
              "[音乐]\r\nsong.mp3=/new\r\n");
    // A sensitive compare treats the differently cased key as new and appends it.
    EXPECT_EQ(WriteValue(file, "音乐", "song.mp3", "/new", KeyCase::Sensitive),
              file + "song.mp3=/new\r\n");
    // GB18030 trail bytes can look like letters: "\x81\x41" and "\x81\x61" are two characters.
    const std::string gb = "[s]\r\n\x81\x41=1\r\n";
    // Folding must not turn the trail byte 0x61 into 0x41, so no value is found.
    EXPECT_EQ(ReadValue(gb, "s", "\x81\x61", KeyCase::Insensitive), std::nullopt);
    // Section names still fold: "S" finds "[s]".
    EXPECT_EQ(ReadValue(gb, "S", "\x81\x41", KeyCase::Insensitive), "1");
}

struct DeleteCase {
    const char* what;
    std::string before;
    std::string key;
    std::string after;
};

TEST(IniDelete, RemovesOnlyTheLineOfItsKey) {
    // An empty key matches only a line that starts with '='. The last line is removed even without
    // its CR LF.
    const DeleteCase cases[] = {
        {"first entry", kTwo, "a.mp3", "[音乐]\r\nb.mp3=/m/b.mp3\r\n"},
        {"missing key", kTwo, "c.mp3", kTwo},
        {"empty key leaves entries", kTwo, "", kTwo},
        {"empty key removes a nameless line", "[音乐]\r\n=/x\r\na=1\r\n", "", "[音乐]\r\na=1\r\n"},
        {"missing section", "[x]\r\na=1\r\n", "a", "[x]\r\na=1\r\n"},
        {"key with blanks", "[音乐]\r\n a.mp3 =/a\r\nb=1\r\n", " a.mp3 ", "[音乐]\r\nb=1\r\n"},
        {"last line without CR LF", "[音乐]\r\na=1\r\nb=2", "b", "[音乐]\r\na=1\r\n"},
        {"empty file", "", "a", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DeleteKey(c.before, "音乐", c.key, KeyCase::Sensitive), c.after) << c.what;
}

TEST(IniRead, ValueOfTheKeyInTheSection) {
    const std::string file =
        "a=outside\r\n[音乐]\r\na.mp3 =  /m/a b.mp3 \r\nx=1=2\r\n[other]\r\nb.mp3=/b\r\n";
    // Blanks around the value are trimmed, and any '=' after the first stays in the value.
    EXPECT_EQ(ReadValue(file, "音乐", "a.mp3", KeyCase::Sensitive), "/m/a b.mp3");
    EXPECT_EQ(ReadValue(file, "音乐", "x", KeyCase::Sensitive), "1=2");
    EXPECT_EQ(ReadValue(file, "音乐", "b.mp3", KeyCase::Sensitive), std::nullopt);
    // "a" outside the section, and as a prefix of "a.mp3", is not found.
    EXPECT_EQ(ReadValue(file, "音乐", "a", KeyCase::Sensitive), std::nullopt);
    EXPECT_EQ(ReadValue("", "音乐", "a", KeyCase::Sensitive), std::nullopt);
}

TEST(IniRoundTrip, WrittenKeysReadBackAndDeleteCleanly) {
    std::string file;
    for (int i = 0; i < 50; ++i)
        file = WriteValue(file, "音乐", "k" + std::to_string(i), "/v" + std::to_string(i),
                          KeyCase::Sensitive);
    EXPECT_EQ(ListKeys(file).size(), 50u);
    EXPECT_EQ(ReadValue(file, "音乐", "k37", KeyCase::Sensitive), "/v37");
    for (int i = 0; i < 50; ++i)
        file = DeleteKey(file, "音乐", "k" + std::to_string(i), KeyCase::Sensitive);
    // Deleting every key leaves the section header behind.
    EXPECT_EQ(file, "[音乐]\r\n");
}

}  // namespace
}  // namespace quellon::ini
