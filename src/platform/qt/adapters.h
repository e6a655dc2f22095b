// Qt widgets seen through the core's ports.
#pragma once

#include <QListWidget>
#include <QSlider>
#include <QWidget>
#include <functional>

#include "core/app/ports.h"

namespace quellon::qt {

QString ToQString(std::string_view utf8);
std::string ToUtf8(const QString& text);

// The program's default font: a face with Chinese on each system, 12 pixels.
void SetApplicationFont();

// Qt's own texts (the file dialog's buttons and labels, context menus) in the system's
// language: from the translations folder beside the program, else from Qt's own.
void InstallQtTranslations();

// A button's tooltip is made of parts that different features keep: whose sound it plays
// ("sound") and its keys ("keys"). Sets one part and shows them all, one a line.
void SetTipPart(QWidget& widget, const char* part, const QString& text);

// Runs `work` once, on the UI thread, as soon as the window's first paint has been handled.
void AfterFirstPaint(QWidget& window, std::function<void()> work);

// Before the application object: the window system the desktop offers that keeps the pin
// working (XWayland on a Wayland desktop that runs it), unless the user chose one.
void ChooseWindowSystem();

// The user's data folder for the program, as this system places it, with its own separators;
// empty when the system names none.
std::string UserDataFolder();
// The user's cache folder for the program: ~/.cache/quellon, %LOCALAPPDATA%\Quellon\cache.
std::string UserCacheFolder();

class ListBoxAdapter final : public ListBox {
  public:
    explicit ListBoxAdapter(QListWidget& list) : list_(list) {}
    void Clear() override;
    void AddItem(std::string_view text, std::string_view key) override;
    int SelectedIndex() const override;
    void Select(int index) override;
    std::string ItemKey(int index) const override;

  private:
    QListWidget& list_;
};

class SliderAdapter final : public Slider {
  public:
    explicit SliderAdapter(const QSlider& slider) : slider_(slider) {}
    int Position() const override { return slider_.value(); }

  private:
    const QSlider& slider_;
};

class WindowAdapter final : public TopLevelWindow {
  public:
    explicit WindowAdapter(QWidget& window) : window_(window) {}
    void SetAlwaysOnTop(bool on) override;

  private:
    QWidget& window_;
};

class DesktopUrlOpener final : public UrlOpener {
  public:
    void OpenUrl(std::string_view address) override;
};

// A filter as Qt's file dialogs write it: "MP3/WAV (*.mp3 *.wav)".
QString QtFilter(const FileFilter& filter);

// The system's file-open dialog, owned by the invisible control that stands for it.
class FileDialogAdapter final : public FileDialog {
  public:
    explicit FileDialogAdapter(QWidget& owner) : owner_(owner) {}
    void SetFilter(const FileFilter& filter) override;
    bool Show() override;
    std::string ChosenPath() const override { return chosen_; }

  private:
    QWidget& owner_;
    QString filter_;
    std::string chosen_;
};

}  // namespace quellon::qt
