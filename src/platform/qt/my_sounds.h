// A user's own sounds on the effect buttons: a file dropped on a button or chosen from its
// right-click menu becomes that button's clip, "恢复默认声音" gives the board's own back, and
// "打开声音文件夹" shows where they are. Every file call runs on a worker of its own, so that a
// folder that is read-only, full or stops answering never holds the window.
#pragma once

#include <QObject>
#include <QPointer>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/app/file_jobs.h"
#include "core/app/locations.h"
#include "core/app/ports.h"
#include "core/ui/menus.h"

class QMenu;
class QPushButton;

namespace quellon::qt {

// The largest file taken as a button's sound: a clip is seconds long, a long song a few tens of
// megabytes; anything past this is no clip, and it would be held in memory whole while copied.
inline constexpr std::uint64_t kMySoundMaxBytes = 200ull * 1024 * 1024;

// Where each of the user's files came from, beside them: one line "clip=origin" per button,
// UTF-8, so that a tooltip can still say it after a restart.
inline constexpr char kMySoundsRecord[] = "my_sounds.ini";

// Moves a file to the desktop's trash (the freedesktop trash, the Recycle Bin); false with the
// reason. Called on the worker.
using TrashFile = std::function<bool(const std::string& path, std::string* why)>;
bool MoveToDesktopTrash(const std::string& path, std::string* why);

class MySounds final : public QObject {
    Q_OBJECT
  public:
    struct Ports {
        // Shared with the worker, which may outlive the window while stuck in a file call.
        std::shared_ptr<ProgramFolders> folders;
        std::shared_ptr<FileSystem> files;
        UrlOpener& urls;                      // on the window's thread only
        std::function<FileDialog&()> dialog;  // on the window's thread only
        TrashFile trash;                      // empty: MoveToDesktopTrash
    };

    MySounds(QWidget& window, Ports ports);
    // Never waits on a file: a worker stuck in one is left to the system.
    ~MySounds() override;
    MySounds(const MySounds&) = delete;
    MySounds& operator=(const MySounds&) = delete;

    // Takes no more work: a copy under way has a moment to end, counted from here, so that
    // closing waits for it alongside anything else it waits for.
    void Close();

    // The button plays the clip `clipFileName`: it takes a dropped file.
    void Attach(QPushButton& button, std::string clipFileName);
    // For the button's menu, which the window builds: whether a user's file is in place for the
    // clip, why its last change was refused ("" when it was not), and an entry chosen.
    bool Mine(const std::string& clip) const;
    std::string Problem(const std::string& clip) const;
    void Act(const std::string& clip, ui::MenuAction action);
    // Asks the worker which buttons have a user's file in place; once every button is attached.
    void Start();

    // Nothing asked of the worker is still unanswered; for tests.
    bool Settled() const { return pending_ == 0; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // One effect button, as the window's thread knows it.
    struct Button {
        QPointer<QPushButton> widget;
        std::string clip;
        bool mine = false;     // a user's file is in place
        std::string origin;    // where it was copied from, when known
        std::string problem;   // why the last change was refused, until the next one
        bool changed = false;  // a change was asked for since the window opened
        std::string busy;      // the change on its way, as the tooltip says it; empty for none
    };
    // Made on the worker, shown on the window's thread.
    using Answer = std::function<void(MySounds&)>;
    struct Answers;

    void Act(Button& button, ui::MenuAction action);
    void Take(Button& button, const std::string& path);
    void Restore(Button& button);
    void OpenFolder();
    // Hands `task` to the worker; whatever it answers is handled on this thread.
    void Ask(std::function<Answer()> task);
    void ShowState(Button& button, bool announce);
    Button* Find(const std::string& clip) const;

    QWidget& window_;
    Ports ports_;
    std::vector<std::unique_ptr<Button>> buttons_;  // the window's thread's
    int pending_ = 0;
    FileJobs jobs_;  // the file calls, one after another on a thread of their own
    // When a copy under way stops being waited for, from the first Close().
    std::optional<std::chrono::steady_clock::time_point> closeBy_;
};

}  // namespace quellon::qt
