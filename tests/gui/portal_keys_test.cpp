// Shortcuts through the desktop's GlobalShortcuts portal, on a session bus of the tests' own with
// a stand-in portal that answers as a desktop does: at once, with a refusal, with its user's
// "cancel", or not at all because there is no portal.
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QWidget>
#include <csignal>
#include <functional>
#include <memory>
#include <set>

#include "platform/qt/global_keys.h"
#include "platform/qt/global_keys_portal.h"

namespace quellon::qt {
namespace {

bool busRunning = false;  // set by main: a private session bus is up

const QString kDesktop = QStringLiteral("/org/freedesktop/portal/desktop");

// Runs the event loop until `done` holds, or 10 s have passed.
bool PumpUntil(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 10000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// One session a stand-in portal opened; closing it tells the portal.
class StandInSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Session")

  public:
    explicit StandInSession(std::function<void()> closed, QObject* parent)
        : QObject(parent), closed_(std::move(closed)) {}

  public slots:
    void Close() { closed_(); }

  private:
    std::function<void()> closed_;
};

// The desktop's side, on a connection of its own. Answers each call's Request before the call's
// own reply goes out, the order that loses a listener that subscribes too late.
class StandInPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.GlobalShortcuts")
    Q_PROPERTY(uint version READ version)

  public:
    // What the desktop does with a BindShortcuts.
    std::set<QString> declined;  // ids it leaves unbound
    uint bindResponse = 0;       // 0 bound, 1 its user cancelled, 2 it failed

    // What it was told.
    struct Bound {
        QString session;
        QList<PortalShortcut> shortcuts;
        QString parentWindow;
    };
    std::vector<Bound> binds;
    std::set<QString> open;  // the sessions not closed

    // `withInterface` false: the service is there, the shortcuts interface is not.
    explicit StandInPortal(bool withInterface = true)
        : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                             QStringLiteral("portal"))) {
        RegisterPortalTypes();
        if (withInterface)
            bus_.registerObject(
                kDesktop, this,
                QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllProperties);
        bus_.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    ~StandInPortal() override {
        bus_.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        QDBusConnection::disconnectFromBus(QStringLiteral("portal"));
    }

    uint version() const { return 1; }

    // The user pressed a shortcut of `session`; `bus` is who says so (a forger, say).
    void Activate(const QString& session, const QString& id, QDBusConnection* bus = nullptr) {
        QDBusMessage signal = QDBusMessage::createSignal(
            kDesktop, QStringLiteral("org.freedesktop.portal.GlobalShortcuts"),
            QStringLiteral("Activated"));
        signal << QVariant::fromValue(QDBusObjectPath(session)) << id << qulonglong(1234)
               << QVariantMap();
        (bus ? *bus : bus_).send(signal);
    }

  public slots:
    QDBusObjectPath CreateSession(const QVariantMap& options) {
        const QString session = PathFor(QStringLiteral("session"),
                                        options.value(QStringLiteral("session_handle_token")));
        bus_.registerObject(session,
                            new StandInSession([this, session] { open.erase(session); }, this),
                            QDBusConnection::ExportAllSlots);
        open.insert(session);
        return Answer(options, 0, {{QStringLiteral("session_handle"), session}});
    }

    // Qt's D-Bus module finds the list's type by the name written here: the whole name.
    QDBusObjectPath BindShortcuts(const QDBusObjectPath& session,
                                  const QList<quellon::qt::PortalShortcut>& shortcuts,
                                  const QString& parentWindow, const QVariantMap& options) {
        binds.push_back({session.path(), shortcuts, parentWindow});
        QList<PortalShortcut> bound;
        for (const PortalShortcut& shortcut : shortcuts) {
            if (declined.count(shortcut.id)) continue;
            bound.append({shortcut.id,
                          {{QStringLiteral("description"),
                            shortcut.properties.value(QStringLiteral("description"))},
                           {QStringLiteral("trigger_description"), QStringLiteral("Ctrl+Alt+?")}}});
        }
        QVariantMap results;
        if (bindResponse == 0)
            results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(bound));
        return Answer(options, bindResponse, results);
    }

  private:
    QString PathFor(const QString& kind, const QVariant& token) const {
        return kDesktop + QLatin1Char('/') + kind + QLatin1Char('/') +
               message().service().mid(1).replace(QLatin1Char('.'), QLatin1Char('_')) +
               QLatin1Char('/') + token.toString();
    }

    QDBusObjectPath Answer(const QVariantMap& options, uint response, const QVariantMap& results) {
        const QString request =
            PathFor(QStringLiteral("request"), options.value(QStringLiteral("handle_token")));
        QDBusMessage signal = QDBusMessage::createSignal(
            request, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
        signal << response << results;
        bus_.send(signal);
        return QDBusObjectPath(request);
    }

    QDBusConnection bus_;
};

// The board's side: a listener and what it reported.
struct Board {
    QWidget window;
    std::unique_ptr<GlobalKeys> keys = MakePortalGlobalKeys(window);
    std::vector<std::string> taken, activated;
    std::vector<std::pair<std::string, std::string>> refused;

    Board() {
        if (!keys) return;
        keys->taken = [this](const std::string& id) { taken.push_back(id); };
        keys->activated = [this](const std::string& id) { activated.push_back(id); };
        keys->refused = [this](const std::string& id, const std::string& why) {
            refused.emplace_back(id, why);
        };
    }
    std::size_t Answers() const { return taken.size() + refused.size(); }
};

const QKeyCombination kCtrlAlt1(Qt::ControlModifier | Qt::AltModifier, Qt::Key_1);
const QKeyCombination kCtrlAlt0(Qt::ControlModifier | Qt::AltModifier, Qt::Key_0);
const QKeyCombination kNoName(Qt::ControlModifier, Qt::Key_LaunchMail);

class Portal : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!busRunning) GTEST_SKIP() << "dbus-daemon is not installed";
    }
};

TEST_F(Portal, BindsEveryKeyAndHearsItFromTheDesktopAlone) {
    StandInPortal portal;
    Board board;
    ASSERT_TRUE(board.keys);
    board.keys->Bind({{"欢呼掌声", kCtrlAlt1}, {"全部停止", kCtrlAlt0}, {"暂停", kNoName}});
    ASSERT_TRUE(PumpUntil([&] { return board.Answers() == 3; }));
    EXPECT_EQ(board.taken, (std::vector<std::string>{"欢呼掌声", "全部停止", "暂停"}));
    EXPECT_TRUE(board.refused.empty());

    // What the desktop was told: ids it can keep, the captions to show, the keys as it writes them.
    ASSERT_EQ(portal.binds.size(), 1u);
    const auto& told = portal.binds[0];
    EXPECT_EQ(told.parentWindow, QString());
    ASSERT_EQ(told.shortcuts.size(), 3);
    const struct {
        QString description;
        QVariant trigger;
    } expected[] = {
        {QStringLiteral("欢呼掌声"), QStringLiteral("CTRL+ALT+1")},
        {QStringLiteral("全部停止"), QStringLiteral("CTRL+ALT+0")},
        {QStringLiteral("暂停"), QVariant()},  // no name for it: the desktop asks its user
    };
    std::set<QString> ids;
    for (int i = 0; i < 3; ++i) {
        const PortalShortcut& shortcut = told.shortcuts[i];
        ids.insert(shortcut.id);
        for (const QChar c : shortcut.id) EXPECT_LT(c.unicode(), 128) << shortcut.id.toStdString();
        EXPECT_EQ(shortcut.properties.value(QStringLiteral("description")),
                  expected[i].description);
        EXPECT_EQ(shortcut.properties.value(QStringLiteral("preferred_trigger")),
                  expected[i].trigger);
    }
    EXPECT_EQ(ids.size(), 3u);

    portal.Activate(told.session, told.shortcuts[0].id);
    portal.Activate(told.session, QStringLiteral("nothing-of-ours"));
    portal.Activate(QStringLiteral("/org/freedesktop/portal/desktop/session/x/other"),
                    told.shortcuts[1].id);
    // Another program on the bus saying the same as the portal is not heard.
    QDBusConnection forger =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("forger"));
    portal.Activate(told.session, told.shortcuts[1].id, &forger);
    portal.Activate(told.session, told.shortcuts[2].id);
    ASSERT_TRUE(PumpUntil([&] { return board.activated.size() >= 2; }));
    QDBusConnection::disconnectFromBus(QStringLiteral("forger"));
    EXPECT_EQ(board.activated, (std::vector<std::string>{"欢呼掌声", "暂停"}));

    // Gone with the board: its session is closed.
    board.keys.reset();
    EXPECT_TRUE(PumpUntil([&] { return portal.open.empty(); }));
}

TEST_F(Portal, ARefusalNamesItsReasonAndTheOtherKeysStay) {
    const struct {
        const char* what;
        bool declineTheFirst;
        uint response;
        std::vector<std::string> taken;
        std::string why;
    } rows[] = {
        {"the desktop leaves one unbound", true, 0, {"全部停止"}, std::string(kDesktopDeclined)},
        {"its user cancels the dialog", false, 1, {}, std::string(kDesktopCancelled)},
        {"the desktop fails", false, 2, {}, std::string(kPortalFailed)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        StandInPortal portal;
        if (row.declineTheFirst)
            portal.declined.insert(QString::fromStdString(PortalShortcutId("欢呼掌声")));
        portal.bindResponse = row.response;
        Board board;
        board.keys->Bind({{"欢呼掌声", kCtrlAlt1}, {"全部停止", kCtrlAlt0}});
        ASSERT_TRUE(PumpUntil([&] { return board.Answers() == 2; }));
        EXPECT_EQ(board.taken, row.taken);
        ASSERT_FALSE(board.refused.empty());
        EXPECT_EQ(board.refused[0], std::make_pair(std::string("欢呼掌声"), row.why));
        if (row.response != 0) {
            EXPECT_TRUE(PumpUntil([&] { return portal.open.empty(); }));
        }
    }
}

TEST_F(Portal, ANewBindReplacesTheSessionAndTheOldOneIsDeaf) {
    StandInPortal portal;
    Board board;
    board.keys->Bind({{"欢呼掌声", kCtrlAlt1}});
    ASSERT_TRUE(PumpUntil([&] { return board.taken.size() == 1; }));
    // One more, and another while that one is under way: the last one is what stays.
    board.keys->Bind({{"全部停止", kCtrlAlt0}});
    board.keys->Bind({{"暂停", kCtrlAlt0}, {"欢呼掌声", kCtrlAlt1}});
    ASSERT_TRUE(PumpUntil([&] { return board.taken.size() == 4; }));
    ASSERT_TRUE(PumpUntil([&] { return portal.open.size() == 1; }));
    const auto& last = portal.binds.back();
    EXPECT_EQ(portal.open, std::set<QString>{last.session});
    ASSERT_EQ(last.shortcuts.size(), 2);
    EXPECT_EQ(last.shortcuts[0].properties.value(QStringLiteral("description")),
              QStringLiteral("暂停"));

    portal.Activate(portal.binds.front().session, portal.binds.front().shortcuts[0].id);
    portal.Activate(last.session, last.shortcuts[0].id);
    ASSERT_TRUE(PumpUntil([&] { return !board.activated.empty(); }));
    EXPECT_EQ(board.activated, std::vector<std::string>{"暂停"});

    // No keys: no session.
    board.keys->Bind({});
    EXPECT_TRUE(PumpUntil([&] { return portal.open.empty(); }));
}

TEST_F(Portal, WithoutAPortalEveryKeyIsRefusedForTheCommandLineAndNothingWaits) {
    const struct {
        const char* what;
        std::function<std::unique_ptr<StandInPortal>()> desktop;
    } rows[] = {
        {"no portal on the bus", [] { return nullptr; }},
        {"a portal without shortcuts", [] { return std::make_unique<StandInPortal>(false); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto portal = row.desktop();
        Board board;
        ASSERT_TRUE(board.keys);
        QElapsedTimer clock;
        clock.start();
        board.keys->Bind({{"欢呼掌声", kCtrlAlt1}, {"全部停止", kCtrlAlt0}});
        // Bind only starts things: the UI thread is back at once (a generous bound for a loaded
        // machine; a blocking D-Bus call would wait out its 25 s timeout).
        EXPECT_LT(clock.elapsed(), 5000);
        ASSERT_TRUE(PumpUntil([&] { return board.refused.size() == 2; }));
        for (const auto& [id, why] : board.refused) EXPECT_EQ(why, kNoShortcutsPortal) << id;
        // And later binds are refused the same way.
        board.keys->Bind({{"暂停", kCtrlAlt0}});
        ASSERT_TRUE(PumpUntil([&] { return board.refused.size() == 3; }));
        EXPECT_EQ(board.refused.back(),
                  std::make_pair(std::string("暂停"), std::string(kNoShortcutsPortal)));
        EXPECT_TRUE(board.taken.empty());
    }
}

TEST(PortalWithoutABus, NoListenerAndNoBusStarted) {
    // D-Bus would start a bus of its own for a program that names none (and leave it running).
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir noBusHere;
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", noBusHere.path().toUtf8());
    QWidget window;
    EXPECT_EQ(MakePortalGlobalKeys(window), nullptr);
    if (!address.isNull()) qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    if (runtime.isNull()) {
        qunsetenv("XDG_RUNTIME_DIR");
    } else {
        qputenv("XDG_RUNTIME_DIR", runtime);
    }
}

TEST(PortalTrigger, WritesKeysAsDesktopsWriteATrigger) {
    const struct {
        QKeyCombination keys;
        const char* trigger;
    } rows[] = {
        {kCtrlAlt1, "CTRL+ALT+1"},
        {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_A), "CTRL+SHIFT+a"},
        {QKeyCombination(Qt::MetaModifier, Qt::Key_F12), "LOGO+F12"},
        {QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_5), "CTRL+KP_5"},
        {QKeyCombination(Qt::AltModifier, Qt::Key_Space), "ALT+space"},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_PageDown), "CTRL+Page_Down"},
        {QKeyCombination(Qt::Key_Pause), "Pause"},
        {kNoName, ""},
    };
    for (const auto& row : rows) EXPECT_EQ(PortalTrigger(row.keys), row.trigger) << row.trigger;
    // Ids: ASCII, one per name, the same at every start.
    EXPECT_EQ(PortalShortcutId("全部停止"), PortalShortcutId("全部停止"));
    EXPECT_NE(PortalShortcutId("欢呼掌声"), PortalShortcutId("欢呼掌声.mp3"));
    EXPECT_EQ(PortalShortcutId("ab"), "6162");
}

}  // namespace
}  // namespace quellon::qt

// A session bus of the tests' own, with no services to start: what is on it, the tests put.
int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QProcess daemon;
    QTemporaryDir dir;
    if (!::testing::GTEST_FLAG(list_tests) && dir.isValid()) {
        QFile config(dir.filePath(QStringLiteral("bus.conf")));
        config.open(QIODevice::WriteOnly);
        config.write("<busconfig><type>session</type><listen>unix:dir=" + dir.path().toUtf8() +
                     "</listen><policy context=\"default\"><allow send_destination=\"*\"/>"
                     "<allow receive_sender=\"*\"/><allow own=\"*\"/></policy></busconfig>\n");
        config.close();
        // Ends with the tests however they end (a crash, a signal, a closed pipe).
        daemon.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                      QStringLiteral("--config-file=") + config.fileName()});
        if (daemon.waitForStarted(10000)) {
            QByteArray address;
            while (!address.contains('\n') && daemon.waitForReadyRead(10000))
                address += daemon.readAllStandardOutput();
            if (address.contains('\n')) {
                qputenv("DBUS_SESSION_BUS_ADDRESS", address.trimmed());
                quellon::qt::busRunning = true;
            }
        }
    }
    const int result = RUN_ALL_TESTS();
    daemon.kill();
    daemon.waitForFinished();
    return result;
}

#include "portal_keys_test.moc"
