// A user's own sound on an effect button, through the real window: dropped or chosen from the
// button's menu, refused when it is no sound or cannot be written, back to the board's own
// through the trash.
#include "platform/qt/my_sounds.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/ui/layout.h"
#include "fakes.h"
#include "gui/hanging_files.h"
#include "os/tempdir.h"
#include "platform/embedded.h"
#include "platform/os/os.h"
#include "platform/qt/adapters.h"
#include "platform/qt/main_window.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace quellon::qt {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace quellon::testing;
namespace fs = std::filesystem;

// A short tone as a 16-bit mono WAV file.
std::string Wav(double hertz) {
    constexpr int kRate = 8000, kFrames = 2000;
    const auto le = [](std::uint32_t v, int bytes) {
        std::string out;
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
        return out;
    };
    std::string data;
    for (int i = 0; i < kFrames; ++i)
        data += le(static_cast<std::uint16_t>(static_cast<std::int16_t>(
                       8000 * std::sin(2 * 3.14159265 * hertz * i / kRate))),
                   2);
    return "RIFF" + le(36 + data.size(), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(1, 2) +
           le(kRate, 4) + le(kRate * 2, 4) + le(2, 2) + le(16, 2) + "data" + le(data.size(), 4) +
           data;
}

// The player as the engine is: it looks for the clip itself, in the folders' order, at every
// open, and says which file it found.
class LookingPlayer final : public MediaPlayer, public DirectPlayer {
  public:
    explicit LookingPlayer(CallLog& log) : log_(log) {}
    void Open(std::string_view path) override { log_.Add("Open " + std::string(path)); }
    void OpenClip(std::span<const std::string> folders, std::string_view name) override {
        log_.Add("Open " + Found(folders, name));
    }
    void PlayClip(std::span<const std::string> folders, std::string_view name) override {
        log_.Add("Open " + Found(folders, name));
    }
    void Play() override {}
    void Pause() override {}
    void SetVolume(int, int) override {}
    void Stop() override {}

  private:
    static std::string Found(std::span<const std::string> folders, std::string_view name) {
        for (const std::string& folder : folders) {
            const std::string path = InFolder(folder, std::string(name));
            if (fs::is_regular_file(PathOf(path))) return path;
        }
        return "nothing";
    }
    CallLog& log_;
};

// Whether the tests can look into the trash: the freedesktop one is a folder they can make their
// own; the Recycle Bin (Wine's, where the Windows tests run) is not.
#ifdef _WIN32
constexpr bool kTrashOfOurOwn = false;
#else
constexpr bool kTrashOfOurOwn = true;
#endif

// The desktop's trash in a folder of the test's own, on the same file system as the clips.
class OwnTrash {
  public:
    explicit OwnTrash(const TempDir& dir) : home_(dir.File("home")) {
        fs::create_directories(PathOf(home_));
        for (const char* name : {"HOME", "XDG_DATA_HOME"}) saved_.emplace_back(name, qgetenv(name));
        qputenv("HOME", home_.c_str());
        qputenv("XDG_DATA_HOME", home_.c_str());
    }
    ~OwnTrash() {
        for (const auto& [name, value] : saved_) qputenv(name, value);
    }
    std::string Holds(const std::string& name) const {
        return InFolder(InFolder(InFolder(home_, "Trash"), "files"), name);
    }
    const std::string& home() const { return home_; }

  private:
    std::string home_;
    std::vector<std::pair<const char*, QByteArray>> saved_;
};

std::string Read(const std::string& path) {
    std::ifstream in(PathOf(path), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class MySoundsTest : public ::testing::Test {
  protected:
    MySoundsTest() {
        for (const char* folder : {"program", "program/clips", "data", "mine"})
            fs::create_directories(dir.path() / folder);
        // An installed board: the program's folder is not the user's.
        programDir->facts.programDirWritable = false;
        programDir->facts.dataDir = dir.File("data");
        dir.Write("program/clips/欢呼掌声.mp3", Wav(220));
        dir.Write("program/clips/亲嘴声(敷衍).mp3", Wav(330));
        dir.Write("mine/掌声.wav", mine);
    }
    ~MySoundsTest() override {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void Open() {
        window = std::make_unique<MainWindow>(Services{programDir, files, codePage, player, player,
                                                       kit, urls, assets::KitImage(),
                                                       assets::SkinTable(), &dialog});
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        Settle();
        log.calls.clear();
    }
    // Waits until every change asked for has been answered.
    void Settle() {
        auto* sounds = window->findChild<MySounds*>();
        ASSERT_NE(sounds, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sounds->Settled(); }, 20000));
    }
    QPushButton* Button(std::string_view clip) {
        for (const auto& row : ui::Controls())
            if (ui::IsEffectButton(row) && ui::ClipFileName(row) == clip)
                return window->findChild<QPushButton*>(ToQString(row.name));
        ADD_FAILURE() << "no button plays " << clip;
        return nullptr;
    }
    // What a click on the button opens.
    std::string Heard(std::string_view clip) {
        log.calls.clear();
        QTest::mouseClick(Button(clip), Qt::LeftButton);
        return log.calls.empty() ? "" : log.calls.front();
    }
    // A file dragged from the file manager and let go over the button; whether the drag was
    // taken.
    static bool Drop(QWidget* on, const QList<QUrl>& urls) {
        QMimeData mime;
        mime.setUrls(urls);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(on, &enter);
        if (!enter.isAccepted()) return false;
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(on, &drop);
        return drop.isAccepted();
    }
    bool Drop(std::string_view clip, const std::string& path) {
        return Drop(Button(clip), {QUrl::fromLocalFile(ToQString(path))});
    }
    // The menu's entries as it opens now: the disabled note of a refusal, then the entries.
    std::vector<std::string> Menu(std::string_view clip) {
        QMenu* menu = OpenMenu(clip);
        std::vector<std::string> texts;
        for (QAction* action : menu->actions())
            if (!action->isSeparator()) texts.push_back(ToUtf8(action->text()));
        CloseMenu(menu);
        return texts;
    }
    void Choose(std::string_view clip, const QString& entry) {
        QMenu* menu = OpenMenu(clip);
        QAction* chosen = nullptr;
        for (QAction* action : menu->actions())
            if (action->text() == entry && action->isEnabled()) chosen = action;
        ASSERT_NE(chosen, nullptr) << entry.toStdString();
        chosen->trigger();
        CloseMenu(menu);
    }
    QMenu* OpenMenu(std::string_view clip) {
        QPushButton* button = Button(clip);
        emit button->customContextMenuRequested(QPoint(5, 5));
        auto* menu = button->findChild<QMenu*>();
        EXPECT_NE(menu, nullptr);
        return menu;
    }
    static void CloseMenu(QMenu* menu) {
        menu->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // A path under the test's folder, as this system writes it.
    std::string In(std::initializer_list<std::string> parts) const {
        std::string path = dir.Text();
        for (const std::string& part : parts) path = InFolder(path, part);
        return path;
    }
    std::string Tip(std::string_view clip) { return ToUtf8(Button(clip)->toolTip()); }
    std::string Default(const std::string& clip) {
        return "Open " + In({"program", "clips", clip});
    }

    TempDir dir;
    const std::string mine = Wav(440);
    std::shared_ptr<FixedDirectory> programDir =
        std::make_shared<FixedDirectory>(dir.File("program"));
    std::shared_ptr<FileSystem> files = os::MakeFileSystem();
    std::shared_ptr<const CodePage> codePage = os::MakeGb18030CodePage();
    CallLog log;
    LookingPlayer player{log};
    RecordingKit kit{log};
    RecordingUrls urls{log};
    FakeDialog dialog;
    std::unique_ptr<MainWindow> window;
};

// Dropped on a button, the file is copied where the board looks first for that clip, under the
// button's clip name: the data folder of an installed board, beside a portable one. It plays at
// the next click, the tooltip says whose it is, and "恢复默认声音" moves it to the trash.
TEST_F(MySoundsTest, ADroppedSoundPlaysUntilTheDefaultIsRestored) {
    for (const bool portable : {false, true}) {
        SCOPED_TRACE(portable ? "portable" : "installed");
        programDir->facts.programDirWritable = portable;
        const std::string placed = In({portable ? "program" : "data", "欢呼掌声.mp3"});
        const std::string source = In({"mine", "掌声.wav"});
        Open();
        EXPECT_EQ(Heard("欢呼掌声.mp3"), Default("欢呼掌声.mp3"));
        EXPECT_THAT(Menu("欢呼掌声.mp3"),
                    ElementsAre("选择我的声音…", "打开声音文件夹", "设置快捷键…", "清除快捷键"));

        ASSERT_TRUE(Drop("欢呼掌声.mp3", source));
        Settle();
        EXPECT_TRUE(Read(placed) == mine);
        EXPECT_TRUE(Read(source) == mine) << "the original is left as it was";
        if (!portable) {
            EXPECT_FALSE(fs::exists(PathOf(In({"program", "欢呼掌声.mp3"}))));
        }
        EXPECT_EQ(Heard("欢呼掌声.mp3"), "Open " + placed);
        EXPECT_EQ(Tip("欢呼掌声.mp3"), "我的声音，来自 " + source);
        EXPECT_THAT(Menu("欢呼掌声.mp3"),
                    ElementsAre("选择我的声音…", "恢复默认声音", "打开声音文件夹", "设置快捷键…",
                                "清除快捷键"));

        if (!kTrashOfOurOwn) {
            // The next round starts from the board's own sound again.
            window.reset();
            fs::remove(PathOf(placed));
            continue;
        }
        {
            OwnTrash trash(dir);
            Choose("欢呼掌声.mp3", QStringLiteral("恢复默认声音"));
            Settle();
            EXPECT_FALSE(fs::exists(PathOf(placed)));
            EXPECT_TRUE(Read(trash.Holds("欢呼掌声.mp3")) == mine)
                << "nothing of the user's is lost";
            fs::remove_all(PathOf(trash.home()));
        }
        EXPECT_EQ(Heard("欢呼掌声.mp3"), Default("欢呼掌声.mp3"));
        EXPECT_EQ(Tip("欢呼掌声.mp3"), "");
        EXPECT_THAT(Menu("欢呼掌声.mp3"),
                    ElementsAre("选择我的声音…", "打开声音文件夹", "设置快捷键…", "清除快捷键"));
        window.reset();
    }
}

// "选择我的声音…" asks the file dialog; the same file on a second button is a second copy, and
// each tooltip still says where its sound came from after a restart.
TEST_F(MySoundsTest, TheDialogsChoiceAndOneFileOnTwoButtons) {
    Open();
    const std::string source = In({"mine", "掌声.wav"});
    dialog.path = source;
    Choose("亲嘴声(敷衍).mp3", QStringLiteral("选择我的声音…"));
    EXPECT_EQ(dialog.filter, "声音文件: *.mp3 *.wav *.ogg *.oga *.opus *.flac *.aif *.aiff");
    ASSERT_TRUE(Drop("欢呼掌声.mp3", source));
    Settle();
    const std::string kiss = In({"data", "亲嘴声(敷衍).mp3"});
    const std::string cheer = In({"data", "欢呼掌声.mp3"});
    EXPECT_TRUE(Read(kiss) == mine);
    EXPECT_TRUE(Read(cheer) == mine);
    fs::remove(PathOf(kiss));
    EXPECT_TRUE(Read(cheer) == mine) << "each button has its own copy";
    EXPECT_EQ(Heard("亲嘴声(敷衍).mp3"), Default("亲嘴声(敷衍).mp3"));

    dialog.confirm = false;
    Choose("欢呼掌声.mp3", QStringLiteral("选择我的声音…"));
    Settle();
    EXPECT_TRUE(Read(cheer) == mine) << "a cancelled dialog changes nothing";

    window.reset();
    Open();
    EXPECT_EQ(Tip("欢呼掌声.mp3"), "我的声音，来自 " + source);
    EXPECT_EQ(Tip("亲嘴声(敷衍).mp3"), "");
}

// A file the user put in place themselves, or a link to one of theirs, goes to the trash before
// a new sound takes its name: nothing of theirs is written over.
TEST_F(MySoundsTest, WhatTheUserPutThereThemselvesGoesToTheTrashFirst) {
    if (!kTrashOfOurOwn) GTEST_SKIP() << "the Recycle Bin is not the test's to look into";
    const std::string own = Wav(550);
    dir.Write("data/欢呼掌声.mp3", own);
    dir.Write("mine/kiss.wav", own);
#ifndef _WIN32
    fs::create_symlink(dir.path() / "mine" / "kiss.wav", PathOf(In({"data", "亲嘴声(敷衍).mp3"})));
#endif
    OwnTrash trash(dir);
    Open();
    EXPECT_THAT(Menu("欢呼掌声.mp3"), ElementsAre("选择我的声音…", "恢复默认声音", "打开声音文件夹",
                                                  "设置快捷键…", "清除快捷键"));
    EXPECT_EQ(Tip("欢呼掌声.mp3"), "我的声音");
    for (const char* clip : {"欢呼掌声.mp3", "亲嘴声(敷衍).mp3"})
        ASSERT_TRUE(Drop(clip, In({"mine", "掌声.wav"})));
    Settle();
    EXPECT_TRUE(Read(trash.Holds("欢呼掌声.mp3")) == own);
    EXPECT_TRUE(Read(In({"data", "欢呼掌声.mp3"})) == mine);
    EXPECT_TRUE(Read(In({"mine", "kiss.wav"})) == own) << "a link's target is never written";
    EXPECT_FALSE(fs::is_symlink(PathOf(In({"data", "亲嘴声(敷衍).mp3"}))));
    EXPECT_TRUE(Read(In({"data", "亲嘴声(敷衍).mp3"})) == mine);

    // One the board put there itself is simply replaced.
    dir.Write("mine/other.wav", own);
    ASSERT_TRUE(Drop("欢呼掌声.mp3", In({"mine", "other.wav"})));
    Settle();
    EXPECT_TRUE(Read(In({"data", "欢呼掌声.mp3"})) == own);
    EXPECT_FALSE(fs::exists(PathOf(trash.Holds("欢呼掌声.mp3-0001"))));
}

// What cannot become a button's sound is refused with the reason, in the tooltip and the menu,
// and nothing is copied: the button keeps the user's sound it had.
TEST_F(MySoundsTest, WhatIsNoSoundIsRefusedAndNothingIsCopied) {
    dir.Write("mine/notes.mp3", "these are my notes, not a sound\n");
    dir.Write("mine/empty.wav", "");
    dir.Write("mine/locked.wav", mine);
    fs::create_directories(dir.path() / "mine" / "folder.wav");
    {
        std::ofstream(PathOf(In({"mine", "huge.wav"})), std::ios::binary) << mine;
        fs::resize_file(PathOf(In({"mine", "huge.wav"})), kMySoundMaxBytes + 1);
    }
    fs::permissions(PathOf(In({"mine", "locked.wav"})), fs::perms::none);
#ifdef _WIN32
    // Windows opens no folder as a file: it is refused as a file that cannot be read.
    constexpr const char* kFolderWhy = "无法读取";
#else
    constexpr const char* kFolderWhy = "这是文件夹或特殊文件";
#endif
    const struct {
        const char* file;
        const char* why;
    } cases[] = {
        {"notes.mp3", "这不是能播放的声音文件"},
        {"empty.wav", "这不是能播放的声音文件"},
        {"folder.wav", kFolderWhy},
        {"huge.wav", "200 MB"},
        {"locked.wav", "无法读取"},
        {"missing.wav", "找不到"},
    };
    Open();
    const std::string placed = In({"data", "欢呼掌声.mp3"});
    ASSERT_TRUE(Drop("欢呼掌声.mp3", In({"mine", "掌声.wav"})));
    Settle();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Root reads every file, and Windows takes the mode bits for read-only only.
#ifdef _WIN32
        if (std::string_view(c.file) == "locked.wav") continue;
#else
        if (std::string_view(c.file) == "locked.wav" && geteuid() == 0) continue;
#endif
        ASSERT_TRUE(Drop("欢呼掌声.mp3", In({"mine", c.file})));
        Settle();
        EXPECT_TRUE(Read(placed) == mine);
        EXPECT_THAT(Tip("欢呼掌声.mp3"), HasSubstr(c.why));
        EXPECT_THAT(Tip("欢呼掌声.mp3"), HasSubstr("我的声音，来自 " + In({"mine", "掌声.wav"})));
        const std::vector<std::string> menu = Menu("欢呼掌声.mp3");
        ASSERT_FALSE(menu.empty());
        EXPECT_THAT(menu.front(), HasSubstr(c.why));
    }
    std::vector<std::string> written;
    for (const auto& entry : fs::directory_iterator(dir.path() / "data"))
        if (entry.path().filename() != "SkinH_EL.dll")
            written.push_back(Utf8(entry.path().filename()));
    EXPECT_THAT(written, ::testing::UnorderedElementsAre("欢呼掌声.mp3", "my_sounds.ini"));
    // Several files, or what is no local file, are not taken at all.
    EXPECT_FALSE(Drop(Button("欢呼掌声.mp3"), {QUrl::fromLocalFile(ToQString(dir.File("a.wav"))),
                                               QUrl::fromLocalFile(ToQString(dir.File("b.wav")))}));
    EXPECT_FALSE(Drop(Button("欢呼掌声.mp3"), {QUrl(QStringLiteral("https://example.org/a.wav"))}));
}

// A folder that takes no file (read-only, full) leaves the button with what it had and says why;
// one that stops answering holds only the worker: the window's thread makes no file call, the
// buttons still play, and the window closes at once.
TEST_F(MySoundsTest, ADestinationThatRefusesOrHangsNeverHoldsTheWindow) {
    auto hanging = std::make_shared<HangingFiles>(files);
    files = hanging;
    Open();
    hanging->refuseWrites = true;
    ASSERT_TRUE(Drop("欢呼掌声.mp3", In({"mine", "掌声.wav"})));
    Settle();
    EXPECT_FALSE(fs::exists(PathOf(In({"data", "欢呼掌声.mp3"}))));
    EXPECT_THAT(Tip("欢呼掌声.mp3"), HasSubstr("无法写入 " + dir.File("data")));
    EXPECT_EQ(Heard("欢呼掌声.mp3"), Default("欢呼掌声.mp3"));
    hanging->refuseWrites = false;

    hanging->Hang();
    // The drop's time on the window's thread, for the record (the test asserts no file call).
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Drop("欢呼掌声.mp3", In({"mine", "掌声.wav"})));
    RecordProperty("drop_us",
                   static_cast<int>(std::chrono::duration_cast<std::chrono::microseconds>(
                                        std::chrono::steady_clock::now() - start)
                                        .count()));
    Choose("亲嘴声(敷衍).mp3", QStringLiteral("打开声音文件夹"));
    ASSERT_TRUE(Drop("亲嘴声(敷衍).mp3", In({"mine", "掌声.wav"})));
    EXPECT_EQ(Tip("欢呼掌声.mp3"), "正在换上声音…");
    for (const auto& row : ui::Controls())
        if (ui::IsEffectButton(row))
            QTest::mouseClick(Button(ui::ClipFileName(row)), Qt::LeftButton);
    EXPECT_EQ(Heard("欢呼掌声.mp3"), Default("欢呼掌声.mp3"));
    EXPECT_EQ(hanging->windowCalls, 0) << "file calls made on the window's thread";
    const auto closing = std::chrono::steady_clock::now();
    window.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::milliseconds(450));
    hanging->Answer();
}

// "打开声音文件夹" shows the folder of the user's clips, made first when missing.
TEST_F(MySoundsTest, TheSoundFolderOpensInTheFileManager) {
    Open();
    const int made = programDir->dataDirsMade;
    Choose("欢呼掌声.mp3", QStringLiteral("打开声音文件夹"));
    Settle();
    ASSERT_EQ(log.calls.size(), 1u);
    const QString url = ToQString(log.calls.front()).mid(QStringLiteral("OpenUrl ").size());
    EXPECT_TRUE(QUrl(url).isLocalFile()) << log.calls.front();
    EXPECT_EQ(ToUtf8(QDir::toNativeSeparators(QUrl(url).toLocalFile())), dir.File("data"));
    EXPECT_EQ(programDir->dataDirsMade, made + 1);
}

// A trash that cannot take the file deletes nothing, and says so; nothing is moved into some
// other folder either (where no trash can be had, Qt's takes the current folder for one).
TEST_F(MySoundsTest, ATrashThatRefusesKeepsTheUsersSound) {
    if (!kTrashOfOurOwn) GTEST_SKIP() << "the Recycle Bin is not the test's to refuse";
    Open();
    ASSERT_TRUE(Drop("欢呼掌声.mp3", In({"mine", "掌声.wav"})));
    Settle();
    OwnTrash trash(dir);
    // No trash can be made inside a file.
    dir.Write("home/Trash", "");
    Choose("欢呼掌声.mp3", QStringLiteral("恢复默认声音"));
    Settle();
    EXPECT_TRUE(Read(In({"data", "欢呼掌声.mp3"})) == mine);
    EXPECT_THAT(Tip("欢呼掌声.mp3"), HasSubstr("未能恢复默认声音"));
    EXPECT_EQ(Heard("欢呼掌声.mp3"), "Open " + In({"data", "欢呼掌声.mp3"}));
    EXPECT_FALSE(fs::exists("files")) << "a trash made in the current folder";
}

}  // namespace
}  // namespace quellon::qt
