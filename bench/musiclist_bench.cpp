// Music list load, add and delete on the real file system, code page and list widget.
// Usage: musiclist_bench [runs]   (prints a Markdown table; times in milliseconds)
#include <QApplication>
#include <QListWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/musiclist/musiclist.h"
#include "platform/os/os.h"
#include "platform/qt/adapters.h"
#include "scripted_ports.h"
#include "stats.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

template <typename Fn>
double Ms(Fn&& fn) {
    const auto t0 = Clock::now();
    fn();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const fs::path root = fs::temp_directory_path() / "quellon-bench";
    fs::create_directories(root);
    quellon::testing::FixedDirectory dir(root.string());
    auto files = quellon::os::MakeFileSystem();
    auto codePage = quellon::os::MakeGb18030CodePage();
    QListWidget widget;
    widget.setUniformItemSizes(true);
    quellon::qt::ListBoxAdapter list(widget);
    quellon::MusicListPorts ports{dir, *files, *codePage, list};
    quellon::testing::FakeDialog dialog;

    std::printf(
        "| entries | file size | load (ms) | add (ms) | delete (ms) |\n|---|---|---|---|---|\n");
    for (int n : {10, 1000, 10000}) {
        std::string ini = "[\xD2\xF4\xC0\xD6]\r\n";
        for (int i = 0; i < n; ++i)
            ini += "\xB8\xE8\xC7\xFA " + std::to_string(i) + ".mp3=/home/host/\xB8\xE8\xC7\xFA/" +
                   std::to_string(i) + ".mp3\r\n";
        std::vector<double> load, add, del;
        for (int r = 0; r < runs; ++r) {
            std::ofstream(root / "music.ini", std::ios::binary) << ini;
            load.push_back(Ms([&] { quellon::LoadMusicList(ports); }));
            dialog.path = "/home/host/new song " + std::to_string(r) + ".mp3";
            add.push_back(Ms([&] { quellon::AddMusicFile(ports, dialog); }));
            widget.setCurrentRow(n / 2);
            del.push_back(Ms([&] { quellon::DeleteMusicEntry(ports); }));
        }
        std::printf("| %d | %zu KB | %.2f | %.2f | %.2f |\n", n, ini.size() / 1024,
                    Summarise(load).median, Summarise(add).median, Summarise(del).median);
    }
    fs::remove_all(root);
    return 0;
}
