// The real window, driven as a user would, with recording fakes behind it.
#include "platform/qt/main_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QThread>
#include <atomic>
#include <chrono>

#include "core/app/paths.h"
#include "core/extras/extras.h"
#include "core/ui/layout.h"
#include "fakes.h"
#include "gui/hanging_files.h"
#include "os/tempdir.h"
#include "platform/audio/leveller.h"
#include "platform/embedded.h"
#include "platform/os/os.h"
#include "platform/qt/adapters.h"
#include "window_parts.h"

namespace quellon::qt {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using namespace quellon::testing;
using namespace std::chrono_literals;

// Fixture for the real window: the fakes, the log, the temporary folder and the program folder
// come from WindowParts. Each test builds its own window, so a test can change a service (files,
// levelling) before calling Open.
class Window : public ::testing::Test, protected WindowParts {
  protected:
    // Builds, shows and waits until the window is on screen, then clears the log. Calls made while
    // starting, such as attaching the skin, are therefore not counted by the tests' expectations.
    // The ASSERT inside this helper returns only from Open, not from the test.
    void Open() {
        window = std::make_unique<MainWindow>(Services{programDir, files, codePage, player, player,
                                                       kit, urls, assets::KitImage(),
                                                       assets::SkinTable(), &dialog, levelling});
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        log.calls.clear();
    }
    // Looks a child up by its object name. When none exists it records a failure and returns
    // nullptr, so a caller that dereferences the result still needs the control to exist.
    template <typename T = QWidget>
    T* Find(std::string_view name) {
        auto* w = window->findChild<T*>(ToQString(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    std::string InProgram(std::string_view name) { return InFolder(dir.Text(), std::string(name)); }
    void Click(std::string_view name) { QTest::mouseClick(Find(name), Qt::LeftButton); }

    // Tests set its path (and confirm) before clicking; the window reads the choice from it.
    FakeDialog dialog;
    // Null means the window gets no levelling. A test that points this at its own object must
    // destroy the window before that object goes.
    Levelling* levelling = nullptr;
    std::unique_ptr<MainWindow> window;
};

TEST_F(Window, ShowsEveryControlOfTheLayout) {
    Open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Lumaren MC Quellon软件"));
    // The outer frame, decorations included, not only the client area.
    EXPECT_EQ(window->frameGeometry().size(), QSize(764, 688));
    int named = 0;
    // Stops at the first missing control, so named counts only rows found; 102 must equal the
    // number of rows in ui::Controls().
    for (const auto& row : ui::Controls()) {
        QWidget* w = Find(row.name);
        ASSERT_NE(w, nullptr);
        ++named;
        EXPECT_EQ(w->parentWidget(), window.get()) << row.name;
        EXPECT_EQ(w->geometry(),
                  QRect(row.rect.left, row.rect.top, row.rect.width, row.rect.height))
            << row.name;
        EXPECT_EQ(w->isVisible(), row.visible) << row.name;
        EXPECT_TRUE(w->isEnabled()) << row.name;
        if (auto* b = qobject_cast<QPushButton*>(w)) {
            EXPECT_EQ(ToUtf8(b->text()), row.caption);
        }
        if (auto* g = qobject_cast<QGroupBox*>(w)) {
            EXPECT_EQ(ToUtf8(g->title()), row.caption);
            EXPECT_EQ(g->font().pixelSize(), 11);
        }
    }
    EXPECT_EQ(named, 102);
    auto* slider = Find<QSlider>("滑块条1");
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 100);
    EXPECT_EQ(slider->value(), 100);
    EXPECT_EQ(slider->singleStep(), 1);
    EXPECT_EQ(slider->pageStep(), 5);
    auto* list = Find<QListWidget>("列表框1");
    EXPECT_EQ(list->font().families().front(), QStringLiteral("宋体"));
    EXPECT_EQ(list->font().pixelSize(), 16);
    EXPECT_EQ(list->currentRow(), -1);
}

TEST_F(Window, SetUpAppliesSkinThirteenThenLoadsTheList) {
    dir.Write("music.ini", "[\xD2\xF4\xC0\xD6]\r\na.mp3=/m/a.mp3\r\nb.wav=/m/b.wav\r\n");
    // Built without Open, so nothing is cleared: the single logged call is the skin attached in
    // the constructor, before the window is shown. This Services has no levelling argument.
    window = std::make_unique<MainWindow>(Services{programDir, files, codePage, player, player, kit,
                                                   urls, assets::KitImage(), assets::SkinTable(),
                                                   &dialog});
    ASSERT_EQ(log.calls.size(), 1u);
    EXPECT_EQ(log.calls[0], "AttachRes " + InProgram("SkinH_EL.dll") + " data 26370 '' 0 0 0");
    auto* list = Find<QListWidget>("列表框1");
    // The list fills after construction, not within it, hence the wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 2; }, 20000));
    EXPECT_EQ(list->item(1)->text(), QStringLiteral("b.wav"));
}

TEST_F(Window, EveryEffectButtonPlaysItsOwnClipAndTakesItsClickOverTheFrame) {
    Open();
    for (const auto& row : ui::Controls()) {
        if (!ui::IsEffectButton(row)) continue;
        log.calls.clear();
        auto* button = Find(row.name);
        const QPoint centre = button->geometry().center();
        // childAt returns the topmost widget, so this fails when the group frame is stacked above
        // the button.
        EXPECT_EQ(window->childAt(centre), button) << row.name << " is hidden by its frame";
        QTest::mouseClick(button, Qt::LeftButton);
        // The folders as the core orders them (its own tests check the order), then the clip.
        std::string clip;
        // Each folder is followed by "|" and then the clip name, so folders A and B with clip
        // x.mp3 give "A|B|x.mp3".
        for (const std::string& folder : ClipDirs(*programDir)) clip += folder + "|";
        clip += ui::ClipFileName(row);
        if (row.handler == ui::Handler::PlayEffectDirect) {
            EXPECT_THAT(log.calls, ElementsAre("PlayClip " + clip, "Play"));
        } else {
            EXPECT_THAT(log.calls, ElementsAre("OpenClip " + clip, "Play")) << row.name;
        }
    }
}

TEST_F(Window, PauseButtonsAndTheVolumeSlider) {
    Open();
    Click("按钮4");
    Click("按钮15");
    auto* slider = Find<QSlider>("滑块条1");
    slider->setFocus();
    QTest::keyClick(slider, Qt::Key_Left);
    QTest::keyClick(slider, Qt::Key_PageDown);
    slider->setValue(0);
    // Each logged volume is one below the slider's position: Left moves 100 to 99 and logs 98,
    // PageDown moves 99 to 94 and logs 93, and 0 logs -1.
    EXPECT_THAT(log.calls, ElementsAre("Pause", "Pause", "SetVolume 98 98", "SetVolume 93 93",
                                       "SetVolume -1 -1"));
}

// The volume slider's one entry, a right click away, switches levelling off and on again; the
// choice is the user's, and the next start finds it as it was left.
TEST_F(Window, TheSliderMenuSwitchesLevellingAndTheNextStartKeepsIt) {
    TempDir data;
    std::unique_ptr<audio::Leveller> leveller;
    const auto start = [&] {
        // The window keeps a pointer to the levelling, so it goes before a new leveller replaces
        // and deletes the old one.
        window.reset();
        audio::LevellerSettings settings;
        settings.dataFolder = data.Text();
        leveller = std::make_unique<audio::Leveller>(settings);
        // Waits until the leveller has settled before the window is built on it.
        ASSERT_TRUE(leveller->Settle(10s));
        levelling = leveller.get();
        Open();
    };
    // Right-clicks the slider: the entry shown, whether it is ticked, and the menu.
    const auto entry = [&]() -> std::pair<QAction*, QMenu*> {
        auto* slider = Find<QSlider>("滑块条1");
        QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(5, 5),
                                slider->mapToGlobal(QPoint(5, 5)));
        // Sent synchronously, so any menu the slider builds exists as its child once this returns.
        QApplication::sendEvent(slider, &click);
        auto* menu = slider->findChild<QMenu*>();
        // No menu, or a count of entries other than one, yields a null action, which choose's
        // ASSERT reports.
        if (menu == nullptr || menu->actions().size() != 1) return {nullptr, menu};
        return {menu->actions().front(), menu};
    };
    const auto choose = [&](bool ticked) {
        const auto [action, menu] = entry();
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QStringLiteral("统一响度"));
        EXPECT_TRUE(action->isCheckable());
        EXPECT_EQ(action->isChecked(), ticked);
        action->trigger();
        // Deleted so that the next right click's findChild cannot find this menu instead of the
        // new one.
        delete menu;
        EXPECT_EQ(leveller->On(), !ticked);
        // Waits for the change to settle, so that the next start and the settings file see it.
        ASSERT_TRUE(leveller->Settle(10s));
    };

    start();
    // The first start has no settings yet, so the entry is ticked; triggering it turns levelling
    // off and writes "levelling=off".
    choose(true);  // on for a user who never chose
    EXPECT_EQ(data.Read("settings.ini"), "levelling=off\n");
    start();
    choose(false);
    start();
    // The third start reads "on" back without any click.
    EXPECT_TRUE(leveller->On());
    EXPECT_EQ(data.Read("settings.ini"), "levelling=on\n");
    // The leveller is a local of this test and the window a fixture member, so the window must go
    // first.
    window.reset();
}

// Without levelling behind it the slider keeps no menu.
TEST_F(Window, NoLevellingNoSliderMenu) {
    Open();
    // The default policy means the slider installs no context menu of its own.
    EXPECT_EQ(Find<QSlider>("滑块条1")->contextMenuPolicy(), Qt::DefaultContextMenu);
}

TEST_F(Window, ClicksOnFramesAndLabelsDoNothing) {
    Open();
    for (const char* name : {"单选分组框1", "标签1", "透明标签1"}) {
        QWidget* w = Find(name);
        // Clicks near each widget's bottom-left corner, inside its bounds.
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(3, w->height() - 3));
    }
    EXPECT_THAT(log.calls, IsEmpty());
}

// Remembers which files it was asked to measure; the window's thread is its only caller.
class LookLog final : public Levelling {
  public:
    bool On() const override { return true; }
    void SetOn(bool) override {}
    void Look(std::string path) override { looked.push_back(std::move(path)); }
    // Appended in call order and read by the test without a lock, which holds only while the
    // window's thread is the only caller.
    std::vector<std::string> looked;
};

// A song added is measured ahead of its first play.
TEST_F(Window, AddPlayAndDeleteAMusicFile) {
    LookLog looks;
    levelling = &looks;
    Open();
    dialog.path = dir.File("开场曲.mp3");
    Click("按钮14");
    // The filter as handed to the dialog; QtFilter turns "MP3/WAV: *.mp3 *.wav" into "MP3/WAV
    // (*.mp3 *.wav)".
    EXPECT_EQ(dialog.filter, "MP3/WAV: *.mp3 *.wav");
    EXPECT_EQ(QtFilter(kMusicFilter), QStringLiteral("MP3/WAV (*.mp3 *.wav)"));
    auto* list = Find<QListWidget>("列表框1");
    // The list changes at once, but the file is written later, so music.ini is polled.
    ASSERT_EQ(list->count(), 1) << "shown at once";
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("开场曲.mp3"));
    // The name as a key and the full path converted to the code page as its value, with CRLF line
    // ends.
    const std::string written = "[\xD2\xF4\xC0\xD6]\r\n\xBF\xAA\xB3\xA1\xC7\xFA.mp3=" +
                                *codePage->FromUtf8(dir.File("开场曲.mp3")) + "\r\n";
    EXPECT_TRUE(QTest::qWaitFor([&] { return dir.Read("music.ini") == written; }, 20000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !looks.looked.empty(); }, 20000));
    EXPECT_THAT(looks.looked, ::testing::Contains(dir.File("开场曲.mp3")));

    const QRect item = list->visualItemRect(list->item(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, item.center());
    // The single click only selects and logs nothing; the double click opens the file and plays
    // it.
    EXPECT_THAT(log.calls, ElementsAre("Open " + dir.File("开场曲.mp3"), "Play"));

    Click("按钮16");
    EXPECT_EQ(list->count(), 0);
    // Deleting the only entry leaves the section header alone in the file.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return dir.Read("music.ini") == "[\xD2\xF4\xC0\xD6]\r\n"; }, 20000));
    window.reset();  // before the levelling it was given
}

// Every file on a share that stopped answering once the window shows: no control's call waits
// on a file (the window's thread makes none), each list change shows, and the window closes at
// once; the change made meanwhile is lost with the process.
TEST_F(Window, AFileThatDoesNotAnswerNeverHoldsTheWindow) {
    auto hanging = std::make_shared<HangingFiles>(files);
    // Replaced before Open, so the window receives the hanging file system.
    files = hanging;
    programDir->facts.dataDir = dir.File("data");  // clips are looked for in two folders
    dir.Write("music.ini", "[\xD2\xF4\xC0\xD6]\r\na.mp3=/m/a.mp3\r\n");
    Open();
    auto* list = Find<QListWidget>("列表框1");
    // The list is loaded before the files hang; otherwise the load itself would wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return list->count() == 1; }, 20000));
    hanging->Hang();
    for (const auto& row : ui::Controls())
        if (ui::IsEffectButton(row)) Click(row.name);
    dialog.path = "/m/b.mp3";
    Click("按钮14");
    EXPECT_EQ(list->count(), 2);
    const QRect item = list->visualItemRect(list->item(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, item.center());
    Click("按钮16");
    EXPECT_EQ(list->count(), 1);
    Find<QSlider>("滑块条1")->setValue(40);
    // Counts calls that reached the file system on the window's thread while it hung.
    EXPECT_EQ(hanging->windowCalls, 0) << "file calls made on the window's thread";
    const auto start = std::chrono::steady_clock::now();
    window.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(450));
    // Opens the gate so that worker threads still waiting on the files can finish before the
    // fixture goes.
    hanging->Answer();
}

TEST_F(Window, BannersOpenTheShopOnPressOrReleaseOfTheLeftButtonOnly) {
    Open();
    const std::string shop = "OpenUrl " + std::string(kShopAddress);
    QWidget* top = Find("图片框1");
    QWidget* lower = Find("图片框2");
    QTest::mousePress(lower, Qt::LeftButton);
    EXPECT_THAT(log.calls, ElementsAre(shop)) << "the lower banner opens on the press";
    QTest::mouseRelease(lower, Qt::LeftButton);
    QTest::mousePress(top, Qt::LeftButton);
    EXPECT_THAT(log.calls, ElementsAre(shop)) << "the top banner waits for the release";
    QTest::mouseRelease(top, Qt::LeftButton);
    EXPECT_THAT(log.calls, ElementsAre(shop, shop));
    for (QWidget* w : {top, lower}) {
        QTest::mouseClick(w, Qt::RightButton);
        QTest::mouseClick(w, Qt::MiddleButton);
    }
    // Right and middle clicks added nothing to the two left-button openings.
    EXPECT_EQ(log.calls.size(), 2u);
}

TEST_F(Window, ChatButtonsOpenTheirLinks) {
    Open();
    Click("按钮1");
    // Both of these buttons open the same link.
    Click("按钮13");
    Click("按钮2");
    EXPECT_THAT(log.calls, ElementsAre("OpenUrl " + std::string(kChatLinkA),
                                       "OpenUrl " + std::string(kChatLinkA),
                                       "OpenUrl " + std::string(kChatLinkB)));
}

TEST_F(Window, PinningKeepsTheWindowInPlace) {
    Open();
    const QRect before = window->geometry();
    for (int i = 0; i < 2; ++i) {
        // A second click keeps the window pinned rather than toggling it.
        Click("按钮_播放85");
        EXPECT_TRUE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }
    // Changing window flags can hide a shown window, so visibility and position are checked after
    // each change.
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->geometry(), before);
    Click("按钮_播放51");
    EXPECT_FALSE(window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->geometry(), before);
    // No music.ini was written, so nothing was loaded.
    EXPECT_EQ(Find<QListWidget>("列表框1")->count(), 0);
}

}  // namespace
}  // namespace quellon::qt

namespace quellon::qt {
namespace {

struct JpegInfo {
    bool baseline = false;
    int width = 0, height = 0, components = 0, dpiX = 0, dpiY = 0;
};

// Reads the JFIF density and the frame header of a JPEG file.
JpegInfo ReadJpeg(const QByteArray& b) {
    JpegInfo info;
    auto u8 = [&](int i) { return static_cast<unsigned char>(b[i]); };
    auto u16 = [&](int i) { return u8(i) << 8 | u8(i + 1); };
    // Starts after the two-byte start-of-image marker. Each segment is 0xFF, a marker byte and a
    // big-endian length that counts itself but not the marker, so the next segment starts at i + 2
    // + length: an APP0 at 2 with length 16 moves i to 20.
    for (int i = 2; i + 4 < b.size();) {
        if (u8(i) != 0xFF) break;
        const int marker = u8(i + 1), length = u16(i + 2);
        // APP0 holding "JFIF\0" at i+4. The units byte at i+11 equal to 1 means the densities at
        // i+12 and i+14 are dots per inch.
        if (marker == 0xE0 && b.mid(i + 4, 5) == QByteArray("JFIF\0", 5) && u8(i + 11) == 1) {
            info.dpiX = u16(i + 12);
            info.dpiY = u16(i + 14);
        }
        // SOF0 to SOF2 are frame headers, and only SOF0 is baseline. After the precision byte at
        // i+4 come the height, the width and the component count. The walk stops at the first
        // frame header.
        if (marker >= 0xC0 && marker <= 0xC2) {
            info.baseline = marker == 0xC0;
            info.height = u16(i + 5);
            info.width = u16(i + 7);
            info.components = u8(i + 9);
            break;
        }
        i += 2 + length;
    }
    return info;
}

TEST(Pictures, BannersAreBaselineJpegsOfTheirSizes) {
    const struct {
        const char* resource;
        int width, height;
    } cases[] = {{":/quellon/banner_top.jpg", 764, 100}, {":/quellon/banner_lower.jpg", 280, 69}};
    for (const auto& c : cases) {
        QFile file(QString::fromLatin1(c.resource));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.resource;
        const JpegInfo info = ReadJpeg(file.readAll());
        EXPECT_TRUE(info.baseline) << c.resource;
        EXPECT_EQ(info.width, c.width);
        EXPECT_EQ(info.height, c.height);
        // Three components: a colour image, not a greyscale one.
        EXPECT_EQ(info.components, 3);
        EXPECT_EQ(info.dpiX, 96);
        EXPECT_EQ(info.dpiY, 96);
    }
    // The icon resource loads as an image.
    EXPECT_FALSE(QPixmap(QStringLiteral(":/quellon/icon.png")).isNull());
}

}  // namespace
}  // namespace quellon::qt
