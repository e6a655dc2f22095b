// The board as the program builds it, for benchmarks: real OS adapters, the real kit and
// skins, the given player, and a file dialog that always picks `dialog.path`.
#pragma once

#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>

#include "platform/audio/engine.h"
#include "platform/embedded.h"
#include "platform/os/os.h"
#include "platform/qt/adapters.h"
#include "platform/qt/main_window.h"
#include "scripted_ports.h"

struct RealBoard {
    RealBoard(const std::string& folder, quellon::audio::AudioEngine& audio,
              std::function<std::unique_ptr<quellon::qt::GlobalKeys>(QWidget&)> globalKeys = {})
        : dir(std::make_shared<quellon::testing::FixedDirectory>(folder)),
          window({dir, files, codePage, audio, audio, *kit, urls, quellon::assets::KitImage(),
                  quellon::assets::SkinTable(), &dialog, nullptr, std::move(globalKeys)}) {}

    template <typename T = QPushButton>
    T* Find(const char* name) {
        return window.findChild<T*>(QString::fromUtf8(name));
    }

    // Adds the file to the music list through "添加".
    void AddMusic(const std::string& path) {
        dialog.path = path;
        QTest::mouseClick(Find("按钮14"), Qt::LeftButton);
    }

    // Double-clicks the first entry of the music list.
    void PlayFirstMusic() {
        auto* list = Find<QListWidget>("列表框1");
        list->setCurrentRow(0);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                           list->visualItemRect(list->item(0)).center());
    }

    std::shared_ptr<quellon::testing::FixedDirectory> dir;
    std::shared_ptr<quellon::FileSystem> files = quellon::os::MakeFileSystem();
    std::shared_ptr<const quellon::CodePage> codePage = quellon::os::MakeGb18030CodePage();
    std::unique_ptr<quellon::SkinKit> kit =
        quellon::os::MakeSkinKitLoader(quellon::assets::KitImage());
    quellon::qt::DesktopUrlOpener urls;
    quellon::testing::FakeDialog dialog;
    quellon::qt::MainWindow window;
};
