// Actions by name, the message a later start hands the board, and the shortcuts file.
#include "core/effects/shortcuts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/app/remote.h"
#include "fakes.h"
#include "support/scripted_ports.h"

namespace quellon {
namespace {

using namespace quellon::testing;

// value() throws when the name is unknown, so a mistyped row name fails the test loudly instead of
// passing a default action.
Action Effect(std::string_view name) { return FindAction(name).value(); }

// Lookup is exact. The extension must be lower-case ".mp3", spaces are not trimmed, a partial
// caption fails, and Pause and StopAll have no ".mp3" form.
TEST(Actions, NameTheButtonsAsTheirClicksPlayThem) {
    // name -> the clip the click plays ("" for none), or the special action.
    const struct {
        std::string name;
        std::string clip;
        Action::Kind kind = Action::Kind::Effect;
    } rows[] = {
        {"欢呼掌声", "欢呼掌声"},
        {"欢呼掌声.mp3", "欢呼掌声"},
        {"砸玻璃", "砸玻璃声音"},          // a caption that differs from its clip
        {"砸玻璃声音.mp3", "砸玻璃声音"},  // ... reached by the clip too
        {"砸玻璃声音", "砸玻璃声音"},
        {"亲嘴声", "亲嘴声(敷衍)"},
        {"小孩笑声1", "小孩笑声1"},
        {"Cs 音效.mp3", "Cs 音效"},
        {"恐怖笛声", "恐怖笛声"},
        {"暂停", "", Action::Kind::Pause},
        {"全部停止", "", Action::Kind::StopAll},
    };
    for (const auto& row : rows) {
        const std::optional<Action> action = FindAction(row.name);
        ASSERT_TRUE(action) << row.name;
        EXPECT_EQ(action->kind, row.kind) << row.name;
        if (row.kind == Action::Kind::Effect) {
            EXPECT_EQ(action->button->clip, row.clip) << row.name;
        }
    }
    for (const std::string_view nothing :
         {"", "掌声", "砸玻璃.mp3", "欢呼掌声.MP3", " 欢呼掌声", "按钮_播放72", "暂停.mp3"})
        EXPECT_FALSE(FindAction(nothing)) << nothing;
    // Every name listed is found again as itself.
    for (const std::string& name : ActionNames()) EXPECT_EQ(FindAction(name)->Name(), name);
}

TEST(Actions, RunTheHandlerOfTheClick) {
    FixedDirectory dir("/board", kPosixPaths);
    // Each clip path is expected under the joined clip folders.
    const std::string folders = RecordingPlayer::Joined(ClipDirs(dir));
    const struct {
        std::string name;
        std::vector<std::string> calls;
    } rows[] = {
        {"欢呼掌声", {"OpenClip " + folders + "欢呼掌声.mp3", "Play"}},
        {"恐怖笛声", {"PlayClip " + folders + "恐怖笛声.mp3", "Play"}},
        {"暂停", {"Pause"}},
        {"全部停止", {"Pause", "Stop"}},
    };
    for (const auto& row : rows) {
        CallLog log;
        RecordingPlayer player(log);
        RunAction(Effect(row.name), dir, player, player);
        EXPECT_EQ(log.calls, row.calls) << row.name;
    }
}

// A message must be "quellon/1 " and a known name, ending in exactly one LF. A second version
// number, no LF, CR LF, an inner line break, a NUL, or a 600-byte name are all refused.
TEST(Remote, TakesOnlyAWholeMessageThatNamesAnAction) {
    EXPECT_EQ(ParseRemote(FormatRemote(Effect("亲嘴声"))), Effect("亲嘴声"));
    EXPECT_EQ(ParseRemote(FormatRemote(Effect("全部停止"))), Effect("全部停止"));
    EXPECT_EQ(ParseRemote("quellon/1 欢呼掌声.mp3\n"), Effect("欢呼掌声"));
    for (const std::string& nothing :
         {std::string("quellon/1 欢呼掌声"), std::string("quellon/2 欢呼掌声\n"),
          std::string("quellon/1 掌声\n"), std::string("quellon/1 欢呼\n掌声\n"),
          std::string("quellon/1 欢呼掌声\r\n"), std::string("欢呼掌声\n"), std::string(),
          std::string("quellon/1 ") + std::string(600, 'a') + "\n",
          std::string("quellon/1 \0\n", 12)})
        EXPECT_FALSE(ParseRemote(nothing)) << nothing;
}

// Keys as a toolkit would write them: upper case, and "" for what names no combination.
std::string ReadKeys(std::string_view keys) {
    // Empty text, or any text containing "Bogus", reads as no combination, so those lines must be
    // dropped.
    if (keys.empty() || keys.find("Bogus") != std::string_view::npos) return {};
    std::string canonical(keys);
    // Each byte goes through unsigned char because std::toupper is undefined for negative values,
    // which UTF-8 bytes in a plain char can be.
    for (char& c : canonical) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return canonical;
}

// The reader skips a BOM, CR, comments starting with # or ;, section lines, lines without an
// action, unknown names and unreadable keys. It trims spaces around both sides and splits at the
// first '=', so "Ctrl+=" survives. Keys are compared after ReadKeys: "ctrl+1" becomes CTRL+1,
// which is already taken, so 激烈掌声 keeps only Ctrl+2.
TEST(ShortcutsFile, ReadsWhatMeansSomethingAndTheFirstLineHolds) {
    const struct {
        const char* what;
        std::string text;
        std::vector<std::pair<std::string, std::string>> shortcuts;  // action, keys
    } rows[] = {
        {"nothing", "", {}},
        {"two, with a comment, a BOM and CR LF",
         "\xEF\xBB\xBF# mine\r\n欢呼掌声=Ctrl+Alt+1\r\n 全部停止 = ctrl+alt+0 \r\n",
         {{"欢呼掌声", "CTRL+ALT+1"}, {"全部停止", "CTRL+ALT+0"}}},
        {"by the clip's file", "亲嘴声(敷衍).mp3=F5", {{"亲嘴声", "F5"}}},
        {"garbage and lines that mean nothing",
         "\x01\xff\xfe\n=Ctrl+1\n欢呼掌声\n掌声=Ctrl+2\n欢呼掌声=Bogus+3\n; "
         "old\n[section]\n暂停=Ctrl+4",
         {{"暂停", "CTRL+4"}}},
        {"the same keys twice: the first holds",
         "欢呼掌声=Ctrl+1\n激烈掌声=ctrl+1\n激烈掌声=Ctrl+2",
         {{"欢呼掌声", "CTRL+1"}, {"激烈掌声", "CTRL+2"}}},
        {"the same action twice: the first holds",
         "欢呼掌声=Ctrl+1\n欢呼掌声.mp3=Ctrl+2",
         {{"欢呼掌声", "CTRL+1"}}},
        {"keys with an equals sign", "暂停=Ctrl+=", {{"暂停", "CTRL+="}}},
    };
    for (const auto& row : rows) {
        std::vector<std::pair<std::string, std::string>> read;
        // ReadKeys is passed as the reader, so every shortcut's keys come back upper-cased.
        for (const Shortcut& s : ReadShortcuts(row.text, &ReadKeys))
            read.emplace_back(std::string(s.action.Name()), s.keys);
        EXPECT_EQ(read, row.shortcuts) << row.what;
    }
}

// A new line takes the file's own line end and goes after the last line, which first gets its
// missing end. A change replaces the line in place even when it is written under another of the
// action's names. Empty keys remove every line for that action.
TEST(ShortcutsFile, AChangeKeepsEveryOtherLineAndTheFilesOwnLineEnds) {
    const struct {
        const char* what;
        std::string before;
        std::string action;
        std::string keys;
        std::string after;
    } rows[] = {
        {"the first", "", "欢呼掌声", "Ctrl+1", "欢呼掌声=Ctrl+1\n"},
        {"added after what is there, CR LF kept", "# mine\r\n???\r\n暂停=F2", "欢呼掌声", "Ctrl+1",
         "# mine\r\n???\r\n暂停=F2\r\n欢呼掌声=Ctrl+1\r\n"},
        {"changed where it stands, by another of its names", "a\n欢呼掌声.mp3=Ctrl+1\nb\n",
         "欢呼掌声", "Ctrl+2", "a\n欢呼掌声=Ctrl+2\nb\n"},
        {"cleared, every line of it", "欢呼掌声=Ctrl+1\nb\n欢呼掌声=Ctrl+3\n", "欢呼掌声", "",
         "b\n"},
        {"cleared where it has none", "b", "欢呼掌声", "", "b\n"},
        {"the BOM kept", "\xEF\xBB\xBF暂停=F2\n", "暂停", "F3", "\xEF\xBB\xBF暂停=F3\n"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(WithShortcut(row.before, Effect(row.action), row.keys), row.after) << row.what;
}

// A data folder of its own, in memory.
struct Disk {
    // The shortcuts file lives in the data folder, so the test sets one.
    Disk() { dir.facts.dataDir = "/data"; }
    const std::string path = "/data/shortcuts.ini";
    FixedDirectory dir{"/board", kPosixPaths};
    MemoryFileSystem files;
};

TEST(ShortcutsFileOnDisk, IsChangedAsItIsNowAndNeverWrittenOverWhenUnreadable) {
    Disk disk;
    auto& [path, dir, files] = disk;
    // A missing file reads as empty text, while an unreadable one gives nullopt.
    EXPECT_EQ(LoadShortcutsFile(dir, files), "");
    files.files[path] = "x\n";
    // Another copy's line, written since this board read the file, stays.
    EXPECT_EQ(SaveShortcut(dir, files, Effect("暂停"), "F2"), "x\n暂停=F2\n");
    EXPECT_EQ(files.files[path], "x\n暂停=F2\n");
    EXPECT_EQ(files.locksTaken, 1);

    files.unreadable.push_back(path);
    EXPECT_EQ(LoadShortcutsFile(dir, files), std::nullopt);
    // An unreadable file is never replaced, so the earlier F2 line stays.
    EXPECT_EQ(SaveShortcut(dir, files, Effect("暂停"), "F3"), std::nullopt);
    files.unreadable.clear();
    EXPECT_EQ(files.files[path], "x\n暂停=F2\n");

    for (auto fail :
         {+[](Disk& t) { t.files.failWrites = true; }, +[](Disk& t) { t.files.lockHeld = true; },
          +[](Disk& t) { t.dir.makeDataDirWorks = false; }}) {
        Disk t;
        t.files.files[t.path] = "x\n";
        fail(t);
        // A failed write, a lock held elsewhere, or a data folder that cannot be made each give
        // nullopt and leave the old text in place.
        EXPECT_EQ(SaveShortcut(t.dir, t.files, Effect("暂停"), "F2"), std::nullopt);
        EXPECT_EQ(t.files.files[t.path], "x\n");
    }
}

}  // namespace
}  // namespace quellon
