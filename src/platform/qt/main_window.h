#pragma once

#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <span>

#include "core/app/locations.h"
#include "core/app/ports.h"
#include "core/effects/actions.h"
#include "core/musiclist/musiclist.h"
#include "core/skins/skins.h"
#include "core/ui/layout.h"
#include "core/ui/menus.h"
#include "platform/qt/global_keys.h"

class QListWidget;
class QSlider;

namespace quellon::qt {

// How long closing the window waits for the music list's last changes to be written.
inline constexpr std::chrono::milliseconds kListWritePatience{150};

class ListBoxAdapter;
class ShortcutKeeper;
class MySounds;
class SliderAdapter;
class WindowAdapter;

// Everything the window's handlers reach; owned by whoever builds the window.
struct Services {
    // These three are shared with the music list's worker, which may outlive the window when it
    // is stuck in a file call at exit.
    std::shared_ptr<ProgramFolders> dir;
    std::shared_ptr<FileSystem> files;
    std::shared_ptr<const CodePage> codePage;
    MediaPlayer& player;
    DirectPlayer& direct;
    SkinKit& kit;
    UrlOpener& urls;
    Bytes kitImage;
    std::span<const Bytes> skinTable;
    FileDialog* dialog = nullptr;    // nullptr: the system's file-open dialog
    Levelling* levelling = nullptr;  // nullptr: the volume slider has no menu
    // Makes the listener for keys pressed in other programs' windows; it may make none.
    std::function<std::unique_ptr<GlobalKeys>(QWidget& window)> globalKeys = &MakeGlobalKeys;
};

// The plain widget of one row of the layout inside `parent`: its name, place, caption, font and
// the settings of its kind; no picture and no handler yet.
QWidget* MakeControl(const ui::Control& row, QWidget& parent);

class MainWindow final : public QWidget {
    Q_OBJECT
  public:
    // Builds every control of the layout, then runs the once-only set-up (skin, music list).
    explicit MainWindow(Services services, QWidget* parent = nullptr);
    // Gives the music list's changes that are not yet written a moment (kListWritePatience), and
    // never waits on a file that does not answer.
    ~MainWindow() override;

    // The music list's worker, for tests that wait until it has settled.
    const ListWorker& MusicListWorker() const { return *musicFile_; }

    // Does what the action's button does when clicked: for a shortcut and the command line.
    void RunAction(const Action& action);

    // The effect and pause buttons' shortcuts.
    ShortcutKeeper& Shortcuts() { return *shortcuts_; }

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* CreateControl(const ui::Control& row);
    void Bind(const ui::Control& row, QWidget* widget);
    void FitFrameToLayout();
    MusicListPorts MusicList();
    // Whether a menu entry that is ticked or not is ticked now.
    bool Checked(ui::MenuAction action) const;
    SkinPorts Skins();
    void ShowMenu(const ui::Control& row, QWidget* widget, const QPoint& at);
    void RunMenuAction(ui::MenuAction action, const ui::Control& row, QWidget* widget);
    void CaptureShortcut(const Action& action, QWidget* widget);
    void Tell(const QString& message);
    void ShowShortcutTips();

    Services services_;
    MusicListState musicList_;
    std::unique_ptr<ListWorker> musicFile_;
    std::unique_ptr<FileDialog> systemDialog_;
    std::unique_ptr<ListBoxAdapter> list_;
    std::unique_ptr<SliderAdapter> slider_;
    std::unique_ptr<WindowAdapter> window_;
    ShortcutKeeper* shortcuts_ = nullptr;  // a child
    // The controls that have a right-click menu, in creation order.
    std::vector<std::pair<const ui::Control*, QWidget*>> withMenus_;
    std::unique_ptr<MySounds> mySounds_;
};

}  // namespace quellon::qt
