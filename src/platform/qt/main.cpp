#include <QApplication>
#include <QFont>
#include <QIcon>

#include "assets/embedded.h"
#include "platform/audio/sdl_player.h"
#include "platform/os/os.h"
#include "platform/qt/adapters.h"
#include "platform/qt/main_window.h"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/quellon/icon.png")));
    QFont font;
    font.setFamilies({QStringLiteral("Microsoft YaHei UI"), QStringLiteral("WenQuanYi Micro Hei"),
                      QStringLiteral("Noto Sans CJK SC"), QStringLiteral("SimSun")});
    font.setPixelSize(12);
    QApplication::setFont(font);

    const auto dir = quellon::os::MakeExecutableDirectory();
    const auto files = quellon::os::MakeFileSystem();
    const auto codePage = quellon::os::MakeGb18030CodePage();
    const auto kit = quellon::os::MakeSkinKitLoader();
    quellon::audio::SdlAudio audio;
    quellon::qt::DesktopUrlOpener urls;

    quellon::qt::MainWindow window({*dir, *files, *codePage, audio, audio, *kit, urls,
                                    quellon::assets::KitImage(), quellon::assets::SkinTable()});
    window.show();
    QApplication::exec();
    return 0;
}
