// The INI rules of the list's file, over text whose code page is UTF-8 itself (the fake), so
// that the cases read as they are written.
#include "core/musiclist/list_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes.h"

namespace quellon::listfile {
namespace {

using ::testing::ElementsAreArray;
using namespace quellon::testing;

// One shared code page is passed to every read and apply call in this file.
const Utf8CodePage kText;

// Names keeps file order and duplicates, so cases compare the exact sequence of names.
std::vector<std::string> Names(std::string_view file) {
    std::vector<std::string> names;
    for (const auto& e : ReadEntries(file, kText)) names.push_back(e.name);
    return names;
}

// ApplyChanges returns nullopt when the changes alter nothing, and value_or turns that into the
// unchanged input. Cases such as "missing key" can therefore compare against their own input.
std::string Applied(std::string_view file, const ListChange& change,
                    NameCase nameCase = NameCase::Sensitive) {
    // A one-element array serves as the range of changes.
    const ListChange changes[] = {change};
    return ApplyChanges(file, changes, kText, nameCase).value_or(std::string(file));
}

ListChange Set(std::string name, std::string path) {
    return {ListChange::Kind::Set, std::move(name), std::move(path)};
}
// A Remove carries an empty path.
ListChange Remove(std::string name) { return {ListChange::Kind::Remove, std::move(name), {}}; }

TEST(ListFile, NamesOfEveryLineWithAnEqualsSign) {
    const struct {
        const char* what;
        std::string file;
        std::vector<std::string> names;
    } cases[] = {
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
        {"LF", "[音乐]\na=1\nb=2\n", {"a", "b"}},
        {"CR", "[音乐]\ra=1\rb=2\r", {"a", "b"}},
        {"line ends mixed", "[音乐]\r\na=1\rb=2\nc=3", {"a", "b", "c"}},
        {"line without =", "[音乐]\r\njunk\r\na=1\r\n", {"a"}},
        {"UTF-8 mark before the first line",
         "\xEF\xBB\xBF"
         "a=1\r\n",
         {"a"}},
    };
    // Per these cases, every line with '=' yields a name, in any section or outside one. The name
    // is the text before the first '=', blanks included. Lines without '=' and headers yield
    // nothing. CR, LF and CR LF each end a line.
    for (const auto& c : cases) EXPECT_THAT(Names(c.file), ElementsAreArray(c.names)) << c.what;
}

TEST(ListFile, PathsOfTheMusicSectionOnly) {
    const auto entries = ReadEntries(
        "a=outside\r\n[音乐]\r\na.mp3 =  /m/a b.mp3 \r\nx=1=2\r\n[other]\r\nb.mp3=/b\r\n", kText);
    ASSERT_EQ(entries.size(), 4u);
    // The line before the music header has no path. The next value is trimmed at both ends but
    // keeps its inner blank, "/m/a b.mp3". x=1=2 splits at the first '=' into path "1=2". The
    // entry after [other] again has no path.
    EXPECT_EQ(entries[0].path, std::nullopt);
    EXPECT_EQ(entries[1].path, "/m/a b.mp3");
    EXPECT_EQ(entries[2].path, "1=2");
    EXPECT_EQ(entries[3].path, std::nullopt);
}

// Two entries with CR LF ends, reused as the input of several cases.
const std::string kTwo = "[音乐]\r\na.mp3=/m/a.mp3\r\nb.mp3=/m/b.mp3\r\n";

TEST(ListFile, ASetChangesOnlyTheLineOfItsName) {
    const struct {
        const char* what;
        std::string before;
        std::string key, value;
        std::string after;
    } cases[] = {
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
        {"LF file without the section", "x=1\n", "a", "1", "x=1\n[音乐]\na=1\n"},
        {"UTF-8 mark stays in front", "\xEF\xBB\xBF[音乐]\r\na=1\r\n", "b", "2",
         "\xEF\xBB\xBF[音乐]\r\na=1\r\nb=2\r\n"},
        {"a replaced line keeps its own line end", "[音乐]\r\na=1\nb=2\r\n", "a", "3",
         "[音乐]\r\na=3\nb=2\r\n"},
        {"a new line ended by a lone CR keeps the blank LF line after it", "[音乐]\ra=1\r\n\n[x]\n",
         "b", "2", "[音乐]\ra=1\r\nb=2\r\n\n[x]\n"},
    };
    // In these cases a matched line is rewritten as name=value, dropping blanks around '='. A new
    // key goes after the section's last entry, before any blank lines ahead of the next header. A
    // missing section is appended with the file's own line end, so the LF file gets LF. The UTF-8
    // mark stays first.
    for (const auto& c : cases)
        EXPECT_EQ(Applied(c.before, Set(c.key, c.value)), c.after) << c.what;
}

TEST(ListFile, NamesCompareAsTheFileSystemDoes) {
    const std::string file = "[音乐]\r\nSong.mp3=/old\r\n";
    // Insensitive matches "Song.mp3" and rewrites the line with the change's spelling. Sensitive
    // instead appends a second line.
    EXPECT_EQ(Applied(file, Set("song.mp3", "/new"), NameCase::Insensitive),
              "[音乐]\r\nsong.mp3=/new\r\n");
    EXPECT_EQ(Applied(file, Set("song.mp3", "/new"), NameCase::Sensitive),
              file + "song.mp3=/new\r\n");
    // An insensitive Remove of 歌a takes the 歌A line and leaves the header.
    EXPECT_EQ(Applied("[音乐]\r\n歌A=1\r\n", Remove("歌a"), NameCase::Insensitive), "[音乐]\r\n");
}

TEST(ListFile, ARemoveTakesOnlyTheLineOfItsName) {
    const struct {
        const char* what;
        std::string before;
        std::string key;
        std::string after;
    } cases[] = {
        {"first entry", kTwo, "a.mp3", "[音乐]\r\nb.mp3=/m/b.mp3\r\n"},
        {"missing key", kTwo, "c.mp3", kTwo},
        {"empty key leaves entries", kTwo, "", kTwo},
        {"empty key removes a nameless line", "[音乐]\r\n=/x\r\na=1\r\n", "", "[音乐]\r\na=1\r\n"},
        {"missing section", "[x]\r\na=1\r\n", "a", "[x]\r\na=1\r\n"},
        {"key with blanks", "[音乐]\r\n a.mp3 =/a\r\nb=1\r\n", " a.mp3 ", "[音乐]\r\nb=1\r\n"},
        {"last line without CR LF", "[音乐]\r\na=1\r\nb=2", "b", "[音乐]\r\na=1\r\n"},
        {"empty file", "", "a", ""},
        {"a blank LF line after a line ended by a lone CR stays", "[音乐]\ra=1\r\n\nX", "a",
         "[音乐]\r\n\nX"},
    };
    // In these cases an empty key removes only a line whose name is empty. Removing the last line
    // drops its text but keeps the previous line's end. An empty file stays empty, since Remove
    // never adds a section.
    for (const auto& c : cases) EXPECT_EQ(Applied(c.before, Remove(c.key)), c.after) << c.what;
}

TEST(ListFile, ChangesInOrderAndNothingWhenNothingChanges) {
    std::vector<ListChange> changes;
    for (int i = 0; i < 50; ++i)
        changes.push_back(Set("k" + std::to_string(i), "/v" + std::to_string(i)));
    // Fifty Sets on an empty input build the section and its lines from nothing.
    const auto file = ApplyChanges("", changes, kText, NameCase::Sensitive);
    ASSERT_TRUE(file);
    EXPECT_EQ(Names(*file).size(), 50u);
    // The same vector is reused in place, so the fifty Removes run in the same key order.
    for (int i = 0; i < 50; ++i) changes[i] = Remove("k" + std::to_string(i));
    // Removing every entry leaves the header with its CR LF, not an empty file.
    EXPECT_EQ(ApplyChanges(*file, changes, kText, NameCase::Sensitive), "[音乐]\r\n");
    // A change set that alters nothing returns nullopt rather than the same text.
    EXPECT_EQ(ApplyChanges(kTwo, std::vector{Remove("zz")}, kText, NameCase::Sensitive),
              std::nullopt);
}

}  // namespace
}  // namespace quellon::listfile
