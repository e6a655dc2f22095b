#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <span>

#include "core/app/locations.h"
#include "core/app/ports.h"
#include "core/musiclist/musiclist.h"
#include "core/skins/skins.h"
#include "core/ui/layout.h"

class QListWidget;
class QSlider;

namespace quellon::qt {

class ListBoxAdapter;
class SliderAdapter;
class WindowAdapter;

// Everything the window's handlers reach; owned by whoever builds the window.
struct Services {
    ProgramFolders& dir;
    FileSystem& files;
    CodePage& codePage;
    MediaPlayer& player;
    DirectPlayer& direct;
    SkinKit& kit;
    UrlOpener& urls;
    Bytes kitImage;
    std::span<const Bytes> skinTable;
    FileDialog* dialog = nullptr;  // nullptr: the system's file-open dialog
};

class MainWindow final : public QWidget {
    Q_OBJECT
  public:
    // Builds every control of the layout, then runs the once-only set-up (skin, music list).
    explicit MainWindow(Services services, QWidget* parent = nullptr);
    ~MainWindow() override;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    QWidget* CreateControl(const ui::Control& row);
    void Bind(const ui::Control& row, QWidget* widget);
    void FitFrameToLayout();
    MusicListPorts MusicList();
    SkinPorts Skins();

    Services services_;
    std::unique_ptr<FileDialog> systemDialog_;
    std::unique_ptr<ListBoxAdapter> list_;
    std::unique_ptr<SliderAdapter> slider_;
    std::unique_ptr<WindowAdapter> window_;
};

}  // namespace quellon::qt
