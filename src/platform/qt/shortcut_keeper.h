// The board's shortcuts: a key combination for any effect button, for what the pause buttons
// do and for stopping everything, set from the buttons' own right-click menus and kept in the
// user's shortcuts file. The keys work while the board has the focus, and from any window where
// the platform has a listener (global_keys.h). A key runs the same handler as the click.
#pragma once

#include <QKeyCombination>
#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/app/file_jobs.h"
#include "core/app/locations.h"
#include "core/app/ports.h"
#include "core/effects/shortcuts.h"
#include "platform/qt/global_keys.h"

class QShortcut;
class QWidget;

namespace quellon::qt {

// A key that is only held with others (Ctrl, Shift, Alt, Win, AltGr), or no key at all.
bool IsModifierOnly(Qt::Key key);

// The toolkit's writing of a combination ("Ctrl+Alt+1"), or "" for none.
std::string KeysText(QKeyCombination keys);
// The combination a text names; nullopt when it names none, or several keys one after another.
std::optional<QKeyCombination> KeysOf(std::string_view text);
// Why a combination is no good as a shortcut ("" when it is): a key alone that types text would
// be taken from every other program.
QString WhyNotAShortcut(QKeyCombination keys);

class ShortcutKeeper final : public QObject {
    Q_OBJECT
  public:
    using Run = std::function<void(const Action&)>;

    // Everything on the window's thread. `global` may be nullptr. The file is read at once, on
    // the keeper's worker.
    ShortcutKeeper(QWidget& window, std::shared_ptr<const ProgramFolders> dir,
                   std::shared_ptr<FileSystem> files, Run run, std::unique_ptr<GlobalKeys> global);
    ~ShortcutKeeper() override;

    // The keys of `action` now; "" when it has none.
    std::string KeysOf(const Action& action) const;
    // Gives `action` the combination, unless another action has it or it is no good; the
    // reason it was refused otherwise ("" when taken). A refusal by another program comes
    // later, through `refused`.
    QString Set(const Action& action, QKeyCombination keys);
    void Clear(const Action& action);
    // While the user picks a new combination, the listener of other windows' keys holds none,
    // so that a combination already bound comes to the picker too.
    void Suspend(bool suspended);

    // What the user is told when a combination is refused after it was set; the window shows
    // it. For tests too.
    std::function<void(const QString& message)> told;
    // Called whenever the keys or what the listener said about them change: the window redraws
    // the tooltips.
    std::function<void()> changed;

    // The file has been read (tests).
    bool Loaded() const { return loaded_; }
    // Why the listener refused the action's keys; "" when it did not.
    std::string RefusalOf(const Action& action) const;

  private:
    void Take(const std::optional<std::string>& text);
    void Save(const Action& action, std::string keys);
    void Apply();

    QWidget& window_;
    std::shared_ptr<const ProgramFolders> dir_;
    std::shared_ptr<FileSystem> files_;
    Run run_;
    std::unique_ptr<GlobalKeys> global_;
    FileJobs jobs_;

    // The window's thread alone.
    std::vector<Shortcut> shortcuts_;
    std::map<std::string, QShortcut*> inWindow_;   // by action name; children of the window
    std::map<std::string, std::string> refusals_;  // by action name: the listener's reason
    std::string justSet_;                          // the action whose keys were just set
    std::uint64_t savesPending_ = 0;               // saves not yet answered
    bool loaded_ = false;
    bool suspended_ = false;
};

}  // namespace quellon::qt
