// Shortcuts through the desktop's GlobalShortcuts portal: the only way a Wayland program hears a
// key while another program has the focus. Every call is asynchronous; the desktop may ask its
// user before it answers, for as long as the user takes.
#include "platform/qt/global_keys_portal.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>
#include <algorithm>
#include <array>
#include <map>
#include <utility>

#include "platform/qt/adapters.h"
#include "platform/qt/global_keys.h"

namespace quellon::qt {

namespace {

// Why the portal said no, or failed; off unless QT_LOGGING_RULES="quellon.keys=true".
Q_LOGGING_CATEGORY(lcKeys, "quellon.keys", QtWarningMsg)

constexpr QLatin1StringView kService("org.freedesktop.portal.Desktop");
constexpr QLatin1StringView kPath("/org/freedesktop/portal/desktop");
constexpr QLatin1StringView kInterface("org.freedesktop.portal.GlobalShortcuts");
constexpr QLatin1StringView kRequestInterface("org.freedesktop.portal.Request");
constexpr QLatin1StringView kSessionInterface("org.freedesktop.portal.Session");

// The Request's answers (org.freedesktop.portal.Request::Response); the call's own error is
// told apart from them.
constexpr uint kSuccess = 0;
constexpr uint kCancelled = 1;
constexpr uint kCallFailed = 100;

using Answer = std::function<void(uint response, const QVariantMap& results)>;

// One call's Request object, heard from before the call goes out: a portal may answer before
// the call returns. Gone once answered. Lives on the UI thread.
class PortalRequest : public QObject, protected QDBusContext {
    Q_OBJECT

  public:
    PortalRequest(QDBusConnection bus, QString portal, const QString& path, Answer answer,
                  QObject* parent)
        : QObject(parent),
          bus_(std::move(bus)),
          portal_(std::move(portal)),
          answer_(std::move(answer)) {
        Follow(path);
    }

    // A portal older than the predictable paths answers on the path its call returned.
    void Follow(const QString& path) {
        if (path == path_) return;
        Unfollow();
        path_ = path;
        // Any sender: the slot checks it, and naming the portal's well-known name here would
        // make Qt look up its owner while the thread waits.
        bus_.connect(QString(), path_, kRequestInterface, QStringLiteral("Response"), this,
                     SLOT(Response(uint, QVariantMap)));
    }

    void Fail() { Answered(kCallFailed, {}); }

  public slots:
    void Response(uint response, const QVariantMap& results) {
        if (message().service() != portal_) return;
        Answered(response, results);
    }

  private:
    void Unfollow() {
        if (!path_.isEmpty())
            bus_.disconnect(QString(), path_, kRequestInterface, QStringLiteral("Response"), this,
                            SLOT(Response(uint, QVariantMap)));
    }

    void Answered(uint response, const QVariantMap& results) {
        if (answered_) return;
        answered_ = true;
        Unfollow();
        deleteLater();
        answer_(response, results);
    }

    QDBusConnection bus_;
    QString portal_;
    QString path_;
    Answer answer_;
    bool answered_ = false;
};

// The session's shortcuts, held on the UI thread.
class PortalGlobalKeys final : public QObject, protected QDBusContext, public GlobalKeys {
    Q_OBJECT

  public:
    explicit PortalGlobalKeys(QDBusConnection bus) : bus_(std::move(bus)) {
        RegisterPortalTypes();
        // A program not in a sandbox names itself (its desktop entry's name), before any other
        // portal call, so that the desktop shows and keeps its shortcuts under that name.
        // Portals before 1.19 lack this: their error changes nothing.
        QDBusMessage name = QDBusMessage::createMethodCall(
            kService, kPath, QStringLiteral("org.freedesktop.host.portal.Registry"),
            QStringLiteral("Register"));
        name << QStringLiteral("com.lumaren.Quellon") << QVariantMap();
        bus_.send(name);
        bus_.connect(QString(), kPath, kInterface, QStringLiteral("Activated"), this,
                     SLOT(Activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
        // Whether the desktop has the portal at all: its interface's version.
        QDBusMessage ask = QDBusMessage::createMethodCall(
            kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        ask << QString(kInterface) << QStringLiteral("version");
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(ask), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this](QDBusPendingCallWatcher* call) {
                    call->deleteLater();
                    Answered(call->reply());
                });
    }

    ~PortalGlobalKeys() override { CloseSession(); }

    void Bind(const std::vector<GlobalKey>& keys) override {
        wanted_ = keys;
        switch (state_) {
            case State::Asking:
            case State::Binding:
                again_ = true;
                break;
            case State::Ready:
                StartBinding();
                break;
            case State::Absent:
                // After Bind has returned, as a desktop's answer would come.
                QTimer::singleShot(0, this, [this, keys] { RefuseAll(keys, kNoShortcutsPortal); });
                break;
        }
    }

  public slots:
    void Activated(const QDBusObjectPath& session, const QString& id, qulonglong,
                   const QVariantMap&) {
        if (message().service() != portal_ || session.path() != session_) return;
        if (const auto name = names_.find(id); name != names_.end() && activated)
            activated(name->second);
    }

  private:
    enum class State {
        Asking,   // the version asked for, not answered yet
        Ready,    // the portal is there, nothing under way
        Binding,  // a session being made and its shortcuts bound
        Absent,   // no portal, or none with this interface
    };

    void Answered(const QDBusMessage& version) {
        const bool there =
            version.type() == QDBusMessage::ReplyMessage && !version.arguments().isEmpty() &&
            version.arguments().constFirst().value<QDBusVariant>().variant().toUInt() > 0;
        if (!there) {
            qCDebug(lcKeys) << "no shortcuts portal:" << version.errorName()
                            << version.errorMessage();
            state_ = State::Absent;
            if (std::exchange(again_, false)) RefuseAll(wanted_, kNoShortcutsPortal);
            return;
        }
        portal_ = version.service();
        state_ = State::Ready;
        if (std::exchange(again_, false)) StartBinding();
    }

    // A new session for the latest keys: the desktop keeps what its user chose by id, so only
    // keys new to it may bring its dialog up.
    void StartBinding() {
        again_ = false;
        CloseSession();
        if (wanted_.empty()) return;
        state_ = State::Binding;
        const std::vector<GlobalKey> keys = wanted_;
        const QString token = NextToken();
        Ask(QStringLiteral("CreateSession"),
            {QVariantMap{{QStringLiteral("handle_token"), token},
                         {QStringLiteral("session_handle_token"), NextToken()}}},
            token, [this, keys](uint response, const QVariantMap& results) {
                const QVariant handle = results.value(QStringLiteral("session_handle"));
                session_ = handle.metaType() == QMetaType::fromType<QDBusObjectPath>()
                               ? handle.value<QDBusObjectPath>().path()
                               : handle.toString();
                if (response != kSuccess || session_.isEmpty()) return Failed(keys, response);
                BindShortcuts(keys);
            });
    }

    void BindShortcuts(const std::vector<GlobalKey>& keys) {
        QList<PortalShortcut> shortcuts;
        names_.clear();
        for (const GlobalKey& key : keys) {
            const QString id = ToQString(PortalShortcutId(key.id));
            names_[id] = key.id;
            QVariantMap properties{{QStringLiteral("description"), ToQString(key.id)}};
            if (const std::string trigger = PortalTrigger(key.keys); !trigger.empty())
                properties.insert(QStringLiteral("preferred_trigger"), ToQString(trigger));
            shortcuts.append({id, properties});
        }
        const QString token = NextToken();
        Ask(QStringLiteral("BindShortcuts"),
            {QVariant::fromValue(QDBusObjectPath(session_)), QVariant::fromValue(shortcuts),
             QString(), QVariantMap{{QStringLiteral("handle_token"), token}}},
            token, [this, keys](uint response, const QVariantMap& results) {
                if (response != kSuccess) return Failed(keys, response);
                const auto bound =
                    qdbus_cast<QList<PortalShortcut>>(results.value(QStringLiteral("shortcuts")));
                for (const GlobalKey& key : keys) {
                    const QString id = ToQString(PortalShortcutId(key.id));
                    const bool held =
                        std::any_of(bound.begin(), bound.end(),
                                    [&](const PortalShortcut& s) { return s.id == id; });
                    if (held) {
                        if (taken) taken(key.id);
                    } else if (refused) {
                        refused(key.id, std::string(kDesktopDeclined));
                    }
                }
                Done();
            });
    }

    // Calls a portal method that answers through a Request object named by `token`.
    void Ask(const QString& method, const QList<QVariant>& arguments, const QString& token,
             Answer answer) {
        auto* request =
            new PortalRequest(bus_, portal_, RequestPath(token), std::move(answer), this);
        QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
        call.setArguments(arguments);
        auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), request);
        connect(watcher, &QDBusPendingCallWatcher::finished, request,
                [request](QDBusPendingCallWatcher* returned) {
                    returned->deleteLater();
                    const QDBusMessage reply = returned->reply();
                    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                        qCDebug(lcKeys)
                            << "portal call failed:" << reply.errorName() << reply.errorMessage();
                        return request->Fail();
                    }
                    request->Follow(reply.arguments().constFirst().value<QDBusObjectPath>().path());
                });
    }

    void Failed(const std::vector<GlobalKey>& keys, uint response) {
        qCDebug(lcKeys) << "portal answered" << response;
        CloseSession();
        RefuseAll(keys, response == kCancelled ? kDesktopCancelled : kPortalFailed);
        Done();
    }

    void Done() {
        state_ = State::Ready;
        if (again_) StartBinding();
    }

    void RefuseAll(const std::vector<GlobalKey>& keys, std::string_view why) {
        if (!refused) return;
        for (const GlobalKey& key : keys) refused(key.id, std::string(why));
    }

    void CloseSession() {
        if (!session_.isEmpty())
            bus_.send(QDBusMessage::createMethodCall(kService, session_, kSessionInterface,
                                                     QStringLiteral("Close")));
        session_.clear();
        names_.clear();
    }

    QString NextToken() { return QStringLiteral("quellon%1").arg(++tokens_); }

    // Where the portal puts a call's Request: the caller's unique name without its colon, dots
    // as underscores, then the token.
    QString RequestPath(const QString& token) const {
        return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
            .arg(bus_.baseService().mid(1).replace(QLatin1Char('.'), QLatin1Char('_')), token);
    }

    QDBusConnection bus_;
    State state_ = State::Asking;
    QString portal_;                        // the portal's unique name once it answered
    QString session_;                       // the session's path; "" when none is open
    std::map<QString, std::string> names_;  // the session's ids and the NAMEs they stand for
    std::vector<GlobalKey> wanted_;         // the last Bind's keys
    bool again_ = false;                    // a Bind came while busy: bind wanted_ when done
    unsigned tokens_ = 0;
};

}  // namespace

QDBusArgument& operator<<(QDBusArgument& out, const PortalShortcut& shortcut) {
    out.beginStructure();
    out << shortcut.id << shortcut.properties;
    out.endStructure();
    return out;
}

const QDBusArgument& operator>>(const QDBusArgument& in, PortalShortcut& shortcut) {
    in.beginStructure();
    in >> shortcut.id >> shortcut.properties;
    in.endStructure();
    return in;
}

void RegisterPortalTypes() {
    // Qt's D-Bus module finds a slot's types by their names, which Qt 6.4 learns of only once a
    // type is registered: without this, the slot that hears Activated is not found.
    qRegisterMetaType<QDBusObjectPath>();
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

std::string PortalShortcutId(std::string_view name) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string id;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        id += kDigits[byte >> 4];
        id += kDigits[byte & 0xf];
    }
    return id;
}

std::string PortalTrigger(QKeyCombination keys) {
    const int key = keys.key();
    std::string name;
    const bool keypad = keys.keyboardModifiers().testFlag(Qt::KeypadModifier);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) {
        name = std::string(keypad ? "KP_" : "") + static_cast<char>('0' + (key - Qt::Key_0));
    } else if (key >= Qt::Key_A && key <= Qt::Key_Z) {
        name = static_cast<char>('a' + (key - Qt::Key_A));  // the key's own symbol, unshifted
    } else if (key >= Qt::Key_F1 && key <= Qt::Key_F35) {
        name = "F" + std::to_string(key - Qt::Key_F1 + 1);
    } else {
        // XKB's names for the keys a shortcut is likely to use.
        static constexpr std::array<std::pair<Qt::Key, const char*>, 28> kNames{{
            {Qt::Key_Space, "space"},
            {Qt::Key_Return, "Return"},
            {Qt::Key_Enter, "KP_Enter"},
            {Qt::Key_Escape, "Escape"},
            {Qt::Key_Tab, "Tab"},
            {Qt::Key_Backspace, "BackSpace"},
            {Qt::Key_Insert, "Insert"},
            {Qt::Key_Delete, "Delete"},
            {Qt::Key_Home, "Home"},
            {Qt::Key_End, "End"},
            {Qt::Key_PageUp, "Page_Up"},
            {Qt::Key_PageDown, "Page_Down"},
            {Qt::Key_Left, "Left"},
            {Qt::Key_Right, "Right"},
            {Qt::Key_Up, "Up"},
            {Qt::Key_Down, "Down"},
            {Qt::Key_Pause, "Pause"},
            {Qt::Key_Print, "Print"},
            {Qt::Key_Minus, "minus"},
            {Qt::Key_Equal, "equal"},
            {Qt::Key_Comma, "comma"},
            {Qt::Key_Period, "period"},
            {Qt::Key_Slash, "slash"},
            {Qt::Key_Semicolon, "semicolon"},
            {Qt::Key_Apostrophe, "apostrophe"},
            {Qt::Key_BracketLeft, "bracketleft"},
            {Qt::Key_BracketRight, "bracketright"},
            {Qt::Key_QuoteLeft, "grave"},
        }};
        const auto known = std::find_if(kNames.begin(), kNames.end(),
                                        [key](const auto& row) { return row.first == key; });
        if (known == kNames.end()) return {};
        name = known->second;
    }
    std::string trigger;
    const Qt::KeyboardModifiers modifiers = keys.keyboardModifiers();
    if (modifiers.testFlag(Qt::ControlModifier)) trigger += "CTRL+";
    if (modifiers.testFlag(Qt::AltModifier)) trigger += "ALT+";
    if (modifiers.testFlag(Qt::ShiftModifier)) trigger += "SHIFT+";
    if (modifiers.testFlag(Qt::MetaModifier)) trigger += "LOGO+";
    return trigger + name;
}

std::unique_ptr<GlobalKeys> MakePortalGlobalKeys(QWidget&) {
    // With no session bus named, D-Bus would try to start one of its own (autolaunch), which
    // can take long and leaves a daemon behind: a desktop with a portal names its bus.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS") &&
        (runtime.isEmpty() || !QFileInfo::exists(runtime + QStringLiteral("/bus"))))
        return nullptr;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return nullptr;
    return std::make_unique<PortalGlobalKeys>(bus);
}

}  // namespace quellon::qt

#include "global_keys_portal.moc"
