/*
 * Keeps the board's shortcuts on the window's thread: the constructor has the worker read the
 * shortcuts file, and Take turns what it read into `shortcuts_`. Set and Clear change that list,
 * then Apply rebuilds the window's QShortcuts and the listener's binding, and Save queues a write
 * whose answer, the whole file, replaces the list once no other save is unanswered. The listener's
 * `taken` and `refused` callbacks switch the window's own shortcut off or on, so that a key never
 * runs twice. The free functions convert between a combination and the text the file stores, and
 * decide whether a combination may be a shortcut.
 */
#include "platform/qt/shortcut_keeper.h"

#include <QKeySequence>
#include <QMetaObject>
#include <QPointer>
#include <QShortcut>
#include <QWidget>

#include "platform/os/log.h"
#include "platform/qt/adapters.h"

namespace quellon::qt {

// A missing or unknown key gives ""; otherwise the toolkit's portable writing is used, so the file
// does not depend on the language of the desktop.
std::string KeysText(QKeyCombination keys) {
    if (keys.key() == Qt::Key_unknown || keys.key() == 0) return {};
    return ToUtf8(QKeySequence(keys).toString(QKeySequence::PortableText));
}

std::optional<QKeyCombination> KeysOf(std::string_view text) {
    const QKeySequence sequence =
        QKeySequence::fromString(ToQString(text), QKeySequence::PortableText);
    // Only a single combination is taken: a sequence such as "Ctrl+A, Ctrl+B" counts two, and an
    // empty text counts none.
    if (sequence.count() != 1) return std::nullopt;
    const QKeyCombination keys = sequence[0];
    if (keys.key() == Qt::Key_unknown || keys.key() == 0) return std::nullopt;
    return keys;
}

// Key_unknown counts here too, so that a combination with no real key in it is refused with the
// same message.
bool IsModifierOnly(Qt::Key key) {
    switch (key) {
        case Qt::Key_Control:
        case Qt::Key_Shift:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
        case Qt::Key_AltGr:
        case Qt::Key_unknown:
            return true;
        default:
            return false;
    }
}

QString WhyNotAShortcut(QKeyCombination keys) {
    const Qt::Key key = keys.key();
    // The lock keys change what other keys do: a shortcut on them would too.
    if (IsModifierOnly(key) || key == Qt::Key_CapsLock || key == Qt::Key_NumLock ||
        key == Qt::Key_ScrollLock)
        return QStringLiteral("请按下一个键，可以同时按住 Ctrl、Alt、Shift 或 Win 键");
    // Shift is left out on purpose: Shift+A still types a letter, so it counts as a key alone.
    const Qt::KeyboardModifiers held =
        keys.keyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Function keys and the media and launch keys type nothing, so they may stand alone: F5
    // passes, A is refused, Ctrl+A passes.
    const bool functionKey = key >= Qt::Key_F1 && key <= Qt::Key_F35;
    const bool media = (key >= Qt::Key_Back && key <= Qt::Key_LaunchF) || key == Qt::Key_Pause;
    // A key that types or moves would be taken from every other program.
    if (held == Qt::NoModifier && !functionKey && !media)
        return QStringLiteral("单个按键会影响打字：请同时按住 Ctrl、Alt 或 Win 键，或使用 F1–F12");
    return {};
}

namespace {

// Entries whose text names no combination are skipped, so a bad entry in the file binds nothing;
// the id given to the listener is the action's name.
std::vector<GlobalKey> GlobalKeysOf(const std::vector<Shortcut>& shortcuts) {
    std::vector<GlobalKey> keys;
    for (const Shortcut& s : shortcuts)
        if (const auto combination = KeysOf(s.keys))
            keys.push_back({std::string(s.action.Name()), *combination});
    return keys;
}

// The reader's filter for the file's keys: keys that name no combination, or that fail
// WhyNotAShortcut, give ""; the others are written again the toolkit's way.
std::string ReadKeys(std::string_view text) {
    const auto keys = KeysOf(text);
    return keys && WhyNotAShortcut(*keys).isEmpty() ? KeysText(*keys) : std::string();
}

}  // namespace

ShortcutKeeper::ShortcutKeeper(QWidget& window, std::shared_ptr<const ProgramFolders> dir,
                               std::shared_ptr<FileSystem> files, Run run,
                               std::unique_ptr<GlobalKeys> global)
    : QObject(&window),
      window_(window),
      dir_(std::move(dir)),
      files_(std::move(files)),
      run_(std::move(run)),
      global_(std::move(global)),
      jobs_([this](std::function<void()> result) {
          // Each job's result is posted to this object with a queued call, so it runs on the
          // window's thread after the current event.
          QMetaObject::invokeMethod(this, std::move(result), Qt::QueuedConnection);
      }) {
    if (global_) {
        global_->activated = [this](const std::string& id) {
            // A key heard by the listener runs something only while its id still names an action.
            if (const auto action = FindAction(id)) run_(*action);
        };
        global_->taken = [this](const std::string& id) {
            refusals_.erase(id);
            if (id == justSet_) justSet_.clear();
            // The listener hears the key now, wherever the focus is: the window's own would
            // hear it a second time.
            if (auto it = inWindow_.find(id); it != inWindow_.end()) it->second->setEnabled(false);
            if (changed) changed();
        };
        // A refusal stays in `refusals_` until the same keys are taken or the action is cleared;
        // the window's own shortcut is switched back on, so the key still works while the board
        // has the focus.
        global_->refused = [this](const std::string& id, const std::string& why) {
            refusals_[id] = why;
            if (auto it = inWindow_.find(id); it != inWindow_.end()) it->second->setEnabled(true);
            if (id == justSet_) {
                // Refused as it was set: the user is told, and it is not kept.
                justSet_.clear();
                const auto action = FindAction(id);
                // The refused keys are looked up only to name them in the message.
                const auto found =
                    std::find_if(shortcuts_.begin(), shortcuts_.end(),
                                 [&](const Shortcut& s) { return s.action.Name() == id; });
                const QString keys = found != shortcuts_.end() ? ToQString(found->keys) : QString();
                if (told) told(QStringLiteral("快捷键 %1 无法使用：%2").arg(keys, ToQString(why)));
                // Out of the listener's call: clearing binds again.
                if (action)
                    QMetaObject::invokeMethod(
                        this, [this, a = *action] { Clear(a); }, Qt::QueuedConnection);
            }
            if (changed) changed();
        };
    }
    // The jobs only hand `this` on to their results, which run on the window's thread.
    jobs_.Run([this, dir = dir_, files = files_]() -> std::function<void()> {
        std::optional<std::string> text = LoadShortcutsFile(*dir, *files);
        if (!text) QUELLON_LOG(Files, "the shortcuts file cannot be read: no shortcuts");
        return [this, text = std::move(text)] {
            loaded_ = true;
            // A change made before the file came in wins: its save answers with the whole file.
            if (savesPending_ == 0) Take(text);
        };
    });
}

ShortcutKeeper::~ShortcutKeeper() {
    jobs_.Close();
    // Every key let go before the window goes.
    if (global_) global_->Bind({});
}

std::string ShortcutKeeper::KeysOf(const Action& action) const {
    for (const Shortcut& s : shortcuts_)
        if (s.action == action) return s.keys;
    return {};
}

std::string ShortcutKeeper::RefusalOf(const Action& action) const {
    const auto it = refusals_.find(std::string(action.Name()));
    return it != refusals_.end() ? it->second : std::string();
}

// Checks come first, so a refused combination changes nothing; the action's entry is then replaced
// or added, so each action holds at most one combination.
QString ShortcutKeeper::Set(const Action& action, QKeyCombination keys) {
    if (QString why = WhyNotAShortcut(keys); !why.isEmpty()) return why;
    const std::string text = KeysText(keys);
    if (const Shortcut* holder = HolderOf(shortcuts_, text, action))
        return QStringLiteral("%1 已是「%2」的快捷键")
            .arg(ToQString(text), ToQString(holder->action.Name()));
    auto it = std::find_if(shortcuts_.begin(), shortcuts_.end(),
                           [&](const Shortcut& s) { return s.action == action; });
    if (it != shortcuts_.end())
        it->keys = text;
    else
        shortcuts_.push_back({action, text});
    // Marked before Apply, so that a refusal of these keys by the listener is treated as the
    // refusal of a key just set.
    justSet_ = std::string(action.Name());
    Apply();
    Save(action, text);
    return {};
}

void ShortcutKeeper::Clear(const Action& action) {
    // Every entry of the action goes, along with its refusal; the save gets empty keys.
    std::erase_if(shortcuts_, [&](const Shortcut& s) { return s.action == action; });
    refusals_.erase(std::string(action.Name()));
    Apply();
    Save(action, {});
}

void ShortcutKeeper::Suspend(bool suspended) {
    // A repeated call with the same state does nothing, so the listener is not bound again.
    if (suspended == suspended_) return;
    suspended_ = suspended;
    if (global_) global_->Bind(suspended ? std::vector<GlobalKey>{} : GlobalKeysOf(shortcuts_));
}

void ShortcutKeeper::Save(const Action& action, std::string keys) {
    // Answers are counted: after two quick changes, the first answer comes back while one save is
    // still unanswered and is dropped, and the second, at zero, takes the file that holds both
    // changes.
    ++savesPending_;
    jobs_.Run([this, dir = dir_, files = files_, action,
               keys = std::move(keys)]() -> std::function<void()> {
        std::optional<std::string> text = SaveShortcut(*dir, *files, action, keys);
        if (!text)
            QUELLON_LOG(
                Files,
                "the shortcuts file cannot be written: the change holds until the board ends");
        return [this, text = std::move(text)] {
            --savesPending_;
            // What the file holds after the last save is what holds: another copy's changes
            // come in with it. A save that failed leaves the keys as the user set them.
            if (savesPending_ == 0 && text) Take(text);
        };
    });
}

void ShortcutKeeper::Take(const std::optional<std::string>& text) {
    const std::vector<Shortcut> read =
        text ? ReadShortcuts(*text, &ReadKeys) : std::vector<Shortcut>{};
    // An unchanged list returns early: nothing is rebuilt and `changed` is not called.
    if (read == shortcuts_) return;
    shortcuts_ = read;
    Apply();
}

void ShortcutKeeper::Apply() {
    // Every window shortcut is deleted and made again from the list, one for each entry whose keys
    // can be read.
    for (auto& [name, shortcut] : inWindow_) delete shortcut;
    inWindow_.clear();
    for (const Shortcut& s : shortcuts_) {
        const auto keys = qt::KeysOf(s.keys);
        if (!keys) continue;
        auto* shortcut = new QShortcut(QKeySequence(*keys), &window_);
        // Only while the window is active, and a held key runs its action once, not at every
        // repeat.
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setAutoRepeat(false);
        connect(shortcut, &QShortcut::activated, this, [this, action = s.action] { run_(action); });
        inWindow_[std::string(s.action.Name())] = shortcut;
    }
    // While suspended the listener keeps its empty binding; Suspend(false) binds the keys again.
    if (global_ && !suspended_) global_->Bind(GlobalKeysOf(shortcuts_));
    if (changed) changed();
}

}  // namespace quellon::qt
