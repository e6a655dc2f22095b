#include <QApplication>
#include <QIcon>
#include <QLoggingCategory>
#include <QSocketNotifier>

#include "core/app/options.h"
#include "platform/audio/engine.h"
#include "platform/audio/leveller.h"
#include "platform/audio/room_mic.h"
#include "platform/embedded.h"
#include "platform/os/folders.h"
#include "platform/os/log.h"
#include "platform/os/os.h"
#include "platform/os/remote.h"
#include "platform/qt/adapters.h"
#include "platform/qt/deferred_player.h"
#include "platform/qt/main_window.h"
#include "platform/qt/remote.h"

namespace {

// What failed below the window, and why; off unless QT_LOGGING_RULES="quellon.*=true".
Q_LOGGING_CATEGORY(lcFiles, "quellon.files", QtWarningMsg)
Q_LOGGING_CATEGORY(lcKit, "quellon.kit", QtWarningMsg)
Q_LOGGING_CATEGORY(lcAudio, "quellon.audio", QtWarningMsg)

const QLoggingCategory& CategoryOf(quellon::os::LogArea area) {
    switch (area) {
        case quellon::os::LogArea::Files:
            return lcFiles();
        case quellon::os::LogArea::Kit:
            return lcKit();
        case quellon::os::LogArea::Audio:
            break;
    }
    return lcAudio();
}

void LogToCategory(quellon::os::LogArea area, const std::string& message) {
    // Says nothing when the area's category is off.
    QMessageLogger().debug(CategoryOf(area)).noquote() << QString::fromStdString(message);
}

// Where the board's sound goes besides the default output, as the command line says.
quellon::audio::DeviceSettings OutputsOf(const quellon::Options& options) {
    quellon::audio::DeviceSettings settings;
    settings.roomOutput = options.roomOutput;
    if (options.roomMic) settings.makeRoom = &quellon::audio::MakeRoomMicrophone;
    settings.roomNotListed = [name = options.roomOutput](const std::vector<std::string>& listed) {
        std::string text = "quellon: no output is named \"" + name +
                           "\"; the board plays to the default output alone. The outputs:\n";
        for (const std::string& output : listed) text += "  " + output + "\n";
        if (listed.empty()) text += "  (none)\n";
        quellon::os::PrintToConsole(text, true);
    };
    return settings;
}

enum class Sent { Done, StartABoard, Failed };

// Hands the command line's action to the board that runs. Without one, --play starts a board
// that does it; the others have nothing to act on.
Sent SendToRunningBoard(int argc, char* argv[], const quellon::Action& action) {
    quellon::qt::RemoteAnswer answer;
    {
        // The sender needs no screen: a core application, gone before the window's is made.
        QCoreApplication sender(argc, argv);
        answer = quellon::qt::SendToBoard(quellon::os::RemoteName(), action);
    }
    switch (answer) {
        case quellon::qt::RemoteAnswer::Done:
            return Sent::Done;
        case quellon::qt::RemoteAnswer::Unknown:
            quellon::os::PrintToConsole("quellon: the board that runs has no button named \"" +
                                            std::string(action.Name()) + "\"\n",
                                        true);
            return Sent::Failed;
        case quellon::qt::RemoteAnswer::NoAnswer:
            quellon::os::PrintToConsole("quellon: the board that runs does not answer\n", true);
            return Sent::Failed;
        case quellon::qt::RemoteAnswer::NoBoard:
            break;
    }
    if (action.kind == quellon::Action::Kind::Effect) return Sent::StartABoard;
    quellon::os::PrintToConsole("quellon: no board is running\n", true);
    return Sent::Failed;
}

// Every user's file at the loudness of the board's own clips, which need no step.
quellon::audio::LevellerSettings LevellingOf(const quellon::ProgramFolders& dir) {
    quellon::audio::LevellerSettings settings;
    settings.cacheFolder = quellon::qt::UserCacheFolder();
    settings.dataFolder = dir.DataDir();
    settings.rules = dir.Rules();
    settings.ownFolders = quellon::DefaultClipDirs(dir);
    return settings;
}

}  // namespace

int main(int argc, char* argv[]) {
    // What the command line asks for that ends before a window: read before the toolkit starts,
    // which needs a screen.
    const quellon::Options options =
        quellon::ParseOptions(quellon::os::ProgramArguments(argc, argv));
    if (!options.problem.empty()) {
        quellon::os::PrintToConsole("quellon: " + options.problem + "\n\n", true);
        quellon::os::PrintToConsole(quellon::Usage(), true);
        return 2;
    }
    for (const std::string& warning : options.warnings)
        quellon::os::PrintToConsole("quellon: " + warning + "\n", true);
    if (options.help) {
        quellon::os::PrintToConsole(quellon::Usage());
        return 0;
    }
    if (options.version) {
        quellon::os::PrintToConsole("quellon " QUELLON_VERSION "\n");
        return 0;
    }
    if (options.listOutputs) {
        const std::vector<std::string> names = quellon::audio::OutputNames();
        for (const std::string& name : names) quellon::os::PrintToConsole(name + "\n");
        if (names.empty()) {
            quellon::os::PrintToConsole(
                "quellon: no output to list: is a sound server running, is a device plugged in?\n",
                true);
            return 1;
        }
        return 0;
    }
    if (options.remote) {
        switch (SendToRunningBoard(argc, argv, *options.remote)) {
            case Sent::Done:
                return 0;
            case Sent::Failed:
                return 1;
            case Sent::StartABoard:
                break;
        }
    }
    // Names the user's data folder: ~/.local/share/quellon, %APPDATA%\Quellon.
    QCoreApplication::setApplicationName(QStringLiteral(QUELLON_DATA_FOLDER_NAME));
    quellon::qt::ChooseWindowSystem();
    QApplication app(argc, argv);
    if (lcFiles().isDebugEnabled() || lcKit().isDebugEnabled() || lcAudio().isDebugEnabled())
        quellon::os::SetLogSink(&LogToCategory);
    // Asked to end (logout, kill, Ctrl+C): leave the loop as a closed window does.
    if (const int quit = quellon::os::WatchQuitSignals(); quit >= 0) {
        auto* notifier = new QSocketNotifier(quit, QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    }
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/quellon/icon.png")));
    quellon::qt::SetApplicationFont();

    const std::shared_ptr<quellon::ProgramFolders> dir =
        quellon::os::MakeProgramFolders(quellon::qt::UserDataFolder());
    const std::shared_ptr<quellon::FileSystem> files = quellon::os::MakeFileSystem();
    const std::shared_ptr<const quellon::CodePage> codePage = quellon::os::MakeGb18030CodePage();
    const auto kit = quellon::os::MakeSkinKitLoader(quellon::assets::KitImage());
    const auto leveller = std::make_shared<quellon::audio::Leveller>(LevellingOf(*dir));
    quellon::qt::DeferredPlayer<quellon::audio::AudioEngine> audio(
        [settings = OutputsOf(options), leveller] {
            quellon::audio::VoiceSettings voices;
            voices.leveller = leveller;
            return std::make_unique<quellon::audio::AudioEngine>(settings, voices);
        });
    quellon::qt::DesktopUrlOpener urls;

    quellon::qt::MainWindow window({dir, files, codePage, audio, audio, *kit, urls,
                                    quellon::assets::KitImage(), quellon::assets::SkinTable(),
                                    nullptr, leveller.get()});
    // Later starts of this user's reach this board, if it is the first that runs.
    quellon::qt::RemoteServer remote(
        [&window](const quellon::Action& action) { window.RunAction(action); }, nullptr);
    remote.Listen(quellon::os::RemoteName());
    // What the first picture does not need comes after it; a --play that started the board
    // plays once the window is up.
    quellon::qt::AfterFirstPaint(window, [&audio, &window, play = options.remote] {
        audio.Start();
        if (play) window.RunAction(*play);
        quellon::qt::InstallQtTranslations();
    });
    window.show();
    QApplication::exec();
    return 0;
}
