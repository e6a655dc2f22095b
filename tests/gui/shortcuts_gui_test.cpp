// Shortcuts set on the buttons themselves, as a user sets them: the right-click menu, the next
// keys pressed, the tooltip, the file, the keys in the window and from a listener.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include "core/effects/actions.h"
#include "fakes.h"
#include "os/tempdir.h"
#include "platform/embedded.h"
#include "platform/os/os.h"
#include "platform/qt/adapters.h"
#include "platform/qt/key_capture.h"
#include "platform/qt/main_window.h"
#include "platform/qt/shortcut_keeper.h"
#include "window_parts.h"

namespace quellon::qt {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using namespace quellon::testing;

// The combination most of these shortcuts use. With Ctrl+Alt, a digit passes the check that
// refuses keys which type text; the second test shows that check refusing a letter alone or with
// Shift.
constexpr auto kCtrlAlt = Qt::ControlModifier | Qt::AltModifier;

// A listener of keys from other windows that refuses what another program "holds".
class FakeListener final : public GlobalKeys {
  public:
    // Writes its own address into the caller's pointer, so the test can reach a listener that it
    // hands over to the window and no longer holds.
    explicit FakeListener(FakeListener** self) { *self = this; }
    // Each call replaces `bound` with the ids just given, so an empty call leaves it empty. Each
    // key gets its answer at once: refused, with a reason, when its combination equals `held`;
    // otherwise taken.
    void Bind(const std::vector<GlobalKey>& keys) override {
        bound.clear();
        for (const GlobalKey& key : keys) {
            bound.push_back(key.id);
            if (key.keys == held)
                refused(key.id, "另一个程序已占用此快捷键");
            else
                taken(key.id);
        }
    }
    std::vector<std::string> bound;
    // Ctrl+Alt+9 is the combination this listener treats as held by another program. The third
    // test picks it to see the refusal.
    QKeyCombination held{kCtrlAlt, Qt::Key_9};
};

class Keys : public ::testing::Test, protected WindowParts {
  protected:
    Keys() {
        // The data folder is placed inside the test's temporary folder and created there, so the
        // shortcut file the window writes is the one File() reads.
        programDir->facts.dataDir = dir.File("data");
        QDir().mkpath(ToQString(programDir->facts.dataDir));
    }
    ~Keys() override {
        // The window goes first. Only then is `listener` cleared, because it points at the object
        // made for that window.
        window.reset();
        listener = nullptr;
    }

    void Open(bool withListener = false) {
        Services services{
            programDir,         files, codePage, player, player, kit, urls, assets::KitImage(),
            assets::SkinTable()};
        // The window calls this with itself. Without a listener, only keys pressed in the window
        // reach the shortcuts. With one, `listener` is set as a side effect.
        services.globalKeys = [this, withListener](QWidget&) -> std::unique_ptr<GlobalKeys> {
            if (!withListener) return nullptr;
            return std::make_unique<FakeListener>(&listener);
        };
        window = std::make_unique<MainWindow>(services);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        // Waits until the saved shortcuts have been read, so tooltips and presses checked next see
        // them. It then clears the log so that tests see only calls made after start-up.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->Shortcuts().Loaded(); }, 20000));
        log.calls.clear();
    }
    QPushButton* Button(std::string_view action) {
        // `value()` throws for an unknown action name. An action with no button of its own
        // resolves to the widget named 按钮4. The result is null if no child has that object name.
        const Action found = FindAction(action).value();
        const std::string_view name = found.button != nullptr ? found.button->name : "按钮4";
        return window->findChild<QPushButton*>(ToQString(name));
    }
    // Right-clicks the button and picks the entry of its menu.
    void Pick(QPushButton* button, const QString& entry) {
        // Emits the signal directly at (4,4) rather than simulating a right click. The menu is
        // then found by its object name.
        emit button->customContextMenuRequested(QPoint(4, 4));
        QMenu* menu = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return (menu = window->findChild<QMenu*>(QStringLiteral("ControlMenu"))) != nullptr;
            },
            20000));
        QAction* item = nullptr;
        for (QAction* a : menu->actions())
            if (a->text() == entry) item = a;
        ASSERT_NE(item, nullptr) << entry.toStdString();
        // The entry must exist and be enabled. When two entries share a text, the last one is
        // triggered.
        ASSERT_TRUE(item->isEnabled()) << entry.toStdString();
        item->trigger();
        menu->close();
        // Waits until the menu is gone, so the next Pick or SetKeys cannot find this stale one.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return window->findChild<QMenu*>(QStringLiteral("ControlMenu")) == nullptr; },
            20000));
    }
    // Opens key capture from the button's menu, sends a single key click, and returns only after
    // the capture widget has gone. By then the combination has been accepted, refused, or
    // cancelled with Esc.
    void SetKeys(std::string_view action, Qt::Key key, Qt::KeyboardModifiers modifiers,
                 const QString& entry = QStringLiteral("设置快捷键…")) {
        Pick(Button(action), entry);
        KeyCapture* capture = nullptr;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return (capture = window->findChild<KeyCapture*>()) != nullptr; }, 20000));
        QTest::keyClick(capture, key, modifiers);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return window->findChild<KeyCapture*>() == nullptr; }, 20000));
    }
    // Keys pressed while the board has the focus.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        // Re-activates the window first, because a menu or message box may have taken activation.
        // The click is sent to the window itself.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(window.get(), key, modifiers);
    }
    std::string File() {
        QFile file(ToQString(dir.File("data/shortcuts.ini")));
        // Gives "(none)" when the file cannot be opened, so a wait for anything else is a wait for
        // the first write.
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : "(none)";
    }
    // The message the window showed, closed; "" for none.
    std::string Told() {
        auto* box = window->findChild<QMessageBox*>(QStringLiteral("QuellonMessage"));
        if (box == nullptr) return {};
        const std::string text = ToUtf8(box->text());
        box->close();
        // EXPECT rather than ASSERT: gtest's ASSERT macros only work in functions returning void.
        // The wait keeps a closing box from being found by the next call.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return window->findChild<QMessageBox*>(QStringLiteral("QuellonMessage")) == nullptr;
            },
            5000));
        return text;
    }

    FakeListener* listener = nullptr;
    std::unique_ptr<MainWindow> window;
};

TEST_F(Keys, AreSetFromTheMenuShownKeptAndPlayTheButton) {
    Open();
    SetKeys("欢呼掌声", Qt::Key_1, kCtrlAlt);
    // The tooltip is 快捷键： followed by the combination in Qt's portable text form.
    EXPECT_EQ(ToUtf8(Button("欢呼掌声")->toolTip()), "快捷键：Ctrl+Alt+1");
    // The file is polled rather than read once, because it may be written after SetKeys returns.
    EXPECT_TRUE(QTest::qWaitFor([&] { return File() == "欢呼掌声=Ctrl+Alt+1\n"; }, 20000))
        << File();

    Press(Qt::Key_1, kCtrlAlt);
    const std::string clips = RecordingPlayer::Joined(ClipDirs(*programDir));
    // The button's action opens its clip from the joined clip folders and plays it.
    EXPECT_THAT(log.calls, ElementsAre("OpenClip " + clips + "欢呼掌声.mp3", "Play"));

    // The stop-all keys, from a pause button's menu; the direct clip, by its own keys.
    SetKeys("暂停", Qt::Key_0, kCtrlAlt, QStringLiteral("设置全部停止快捷键…"));
    // F7 alone is accepted; a function key does not type text, unlike the letters refused in the
    // next test.
    SetKeys("恐怖笛声", Qt::Key_F7, Qt::NoModifier);
    // Lines appear in the order set. The stop-all keys are stored under 全部停止, not under the button
    // they were set from.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return File() == "欢呼掌声=Ctrl+Alt+1\n全部停止=Ctrl+Alt+0\n恐怖笛声=F7\n"; }, 20000))
        << File();
    log.calls.clear();
    Press(Qt::Key_F7);
    Press(Qt::Key_0, kCtrlAlt);
    EXPECT_THAT(log.calls,
                ElementsAre("PlayClip " + clips + "恐怖笛声.mp3", "Play", "Pause", "Stop"));
    EXPECT_THAT(ToUtf8(Button("暂停")->toolTip()), HasSubstr("全部停止：Ctrl+Alt+0"));

    // Kept over a restart, and cleared from the same menu.
    window.reset();
    Open();
    EXPECT_EQ(ToUtf8(Button("欢呼掌声")->toolTip()), "快捷键：Ctrl+Alt+1");
    // Clearing removes only this action's line; the other two lines stay in their order.
    Pick(Button("欢呼掌声"), QStringLiteral("清除快捷键"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return File() == "全部停止=Ctrl+Alt+0\n恐怖笛声=F7\n"; }, 20000))
        << File();
    EXPECT_EQ(Button("欢呼掌声")->toolTip(), QString());
    Press(Qt::Key_1, kCtrlAlt);
    // The log was emptied by Open, so this proves that neither the clearing nor the press played
    // anything.
    EXPECT_THAT(log.calls, ::testing::IsEmpty());
}

TEST_F(Keys, ThatAreTakenOrTypeTextAreRefusedWithTheReason) {
    Open();
    SetKeys("欢呼掌声", Qt::Key_1, kCtrlAlt);
    // Waits for the first write, so the later exact comparisons of the file are not racing it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return File() != "(none)"; }, 20000));
    const struct {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        std::string told;
    } rows[] = {
        {"another button's", Qt::Key_1, kCtrlAlt, "已是「欢呼掌声」的快捷键"},
        {"a letter alone", Qt::Key_A, Qt::NoModifier, "单个按键会影响打字"},
        {"a letter with Shift alone", Qt::Key_A, Qt::ShiftModifier, "单个按键会影响打字"},
    };
    for (const auto& row : rows) {
        // Every row tries the same button. Each refusal must show its reason and leave that button
        // without a tooltip.
        SetKeys("激烈掌声", row.key, row.modifiers);
        EXPECT_THAT(Told(), HasSubstr(row.told)) << row.what;
        EXPECT_EQ(Button("激烈掌声")->toolTip(), QString()) << row.what;
    }
    // None of the three refusals reached the file.
    EXPECT_EQ(File(), "欢呼掌声=Ctrl+Alt+1\n");
    // Esc cancels and changes nothing.
    SetKeys("激烈掌声", Qt::Key_Escape, Qt::NoModifier);
    // Esc shows no message at all.
    EXPECT_EQ(Told(), "");
    EXPECT_EQ(File(), "欢呼掌声=Ctrl+Alt+1\n");
}

TEST_F(Keys, FromOtherWindowsComeThroughTheListenerWhichMayRefuseThem) {
    Open(/*withListener=*/true);
    // Only set if the window asked its factory for a listener while Open ran.
    ASSERT_NE(listener, nullptr);
    SetKeys("欢呼掌声", Qt::Key_1, kCtrlAlt);
    EXPECT_THAT(listener->bound, ElementsAre("欢呼掌声"));
    // An activation from the listener runs the action. The two logged calls match the
    // open-and-play pair of the first test.
    listener->activated("欢呼掌声");
    EXPECT_EQ(log.calls.size(), 2u);

    // While a combination is being picked, the listener holds none: a bound one comes to the
    // picker too. Cancelled, they are held again.
    Pick(Button("激烈掌声"), QStringLiteral("设置快捷键…"));
    KeyCapture* capture = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return (capture = window->findChild<KeyCapture*>()) != nullptr; }, 20000));
    // Checked while the capture widget is open: the listener was re-bound with no keys.
    EXPECT_THAT(listener->bound, ::testing::IsEmpty());
    QTest::keyClick(capture, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return listener->bound == std::vector<std::string>{"欢呼掌声"}; }, 20000));

    // Held by another program: refused, told, and not kept; the others keep working.
    SetKeys("激烈掌声", Qt::Key_9, kCtrlAlt);
    EXPECT_THAT(Told(), HasSubstr("另一个程序已占用此快捷键"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return File() == "欢呼掌声=Ctrl+Alt+1\n"; }, 20000))
        << File();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return listener->bound == std::vector<std::string>{"欢呼掌声"}; }, 20000));
    log.calls.clear();
    listener->activated("欢呼掌声");
    EXPECT_EQ(log.calls.size(), 2u);
}

TEST_F(Keys, FromAFileThatMeansLittleOrCannotBeRead) {
    QDir().mkpath(ToQString(dir.File("data")));
    {
        QFile file(ToQString(dir.File("data/shortcuts.ini")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file starts with an unreadable line. The first and third entries carry the same
        // combination.
        file.write("\xff\xfe garbage\n激烈掌声=Ctrl+Alt+3\n掌声=Ctrl+Alt+4\n欢呼掌声=Ctrl+Alt+3\n");
    }
    Open();
    EXPECT_EQ(ToUtf8(Button("激烈掌声")->toolTip()), "快捷键：Ctrl+Alt+3");
    // For a repeated combination, the entry read first keeps it, and the later one is dropped.
    EXPECT_EQ(Button("欢呼掌声")->toolTip(), QString());  // the same keys again: the first holds
    SetKeys("欢呼掌声", Qt::Key_5, kCtrlAlt);
    // The rewrite keeps the unreadable line and the other entries byte for byte. Only the line of
    // 欢呼掌声 changes, in place.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return File() ==
                   "\xff\xfe garbage\n激烈掌声=Ctrl+Alt+3\n掌声=Ctrl+Alt+4\n欢呼掌声=Ctrl+Alt+5\n";
        },
        20000))
        << File();
    window.reset();

    // Something under the file's name that is no file: nothing set, nothing written over, and
    // the keys set meanwhile work while the board runs.
    QFile::remove(ToQString(dir.File("data/shortcuts.ini")));
    // A folder now stands at the file's path, so reading and writing it both fail.
    QDir().mkpath(ToQString(dir.File("data/shortcuts.ini")));
    Open();
    EXPECT_EQ(Button("激烈掌声")->toolTip(), QString());
    SetKeys("激烈掌声", Qt::Key_3, kCtrlAlt);
    // Gives the window time to attempt a write before checking that the folder was left as it was.
    QTest::qWait(200);
    EXPECT_TRUE(QFileInfo(ToQString(dir.File("data/shortcuts.ini"))).isDir());
    Press(Qt::Key_3, kCtrlAlt);
    // The combination set in this run works even though it could not be saved.
    EXPECT_EQ(log.calls.size(), 2u);
}

}  // namespace
}  // namespace quellon::qt
