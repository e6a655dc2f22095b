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
#include "platform/qt/adapters.h"
#include "platform/qt/deferred_player.h"
#include "platform/qt/main_window.h"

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
    return settings;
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
    if (options.help) {
        quellon::os::PrintToConsole(quellon::Usage());
        return 0;
    }
    if (options.listOutputs) {
        for (const std::string& name : quellon::audio::OutputNames())
            quellon::os::PrintToConsole(name + "\n");
        return 0;
    }
    // Names the user's data folder: ~/.local/share/quellon, %APPDATA%\Quellon.
    QCoreApplication::setApplicationName(QStringLiteral(QUELLON_DATA_FOLDER_NAME));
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
    // What the first picture does not need comes after it.
    quellon::qt::AfterFirstPaint(window, [&audio] {
        audio.Start();
        quellon::qt::InstallQtTranslations();
    });
    window.show();
    QApplication::exec();
    return 0;
}
