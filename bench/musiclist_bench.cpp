// Music list load, add and delete on the real file system, code page and list widget: how long
// the window's handler takes, and how long until the worker has the change in the file.
// Usage: musiclist_bench [runs]   (prints a Markdown table; times in milliseconds)
#include <QApplication>
#include <QListWidget>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/musiclist/musiclist.h"
#include "platform/os/os.h"
#include "platform/qt/adapters.h"
#include "scripted_ports.h"
#include "stats.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Runs fn once and returns its wall time in milliseconds, read from the steady clock so that
// changes to the system clock do not affect it.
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
    // A non-numeric or non-positive argument becomes 1 run; with no argument there are 15.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    const fs::path root = fs::temp_directory_path() / "quellon-bench";
    fs::create_directories(root);
    quellon::testing::FixedDirectory dir(root.string());
    QListWidget widget;
    widget.setUniformItemSizes(true);
    quellon::qt::ListBoxAdapter list(widget);
    quellon::testing::FakeDialog dialog;

    std::printf(
        "| entries | file size | load: handler / shown (ms) | add: handler / written (ms) | "
        "delete: handler / written (ms) |\n|---|---|---|---|---|\n");
    for (int n : {10, 1000, 10000}) {
        // The list file is built as raw bytes: one section line, then n entries, each line ending
        // in CRLF.
        std::string ini = "[\xD2\xF4\xC0\xD6]\r\n";
        for (int i = 0; i < n; ++i)
            ini += "\xB8\xE8\xC7\xFA " + std::to_string(i) + ".mp3=/home/host/\xB8\xE8\xC7\xFA/" +
                   std::to_string(i) + ".mp3\r\n";
        std::vector<double> load, loaded, add, added, del, deleted;
        for (int r = 0; r < runs; ++r) {
            // The file is rewritten at the start of each run, so every run loads the same n
            // entries, whatever the previous run's add and delete left behind.
            std::ofstream(root / "music.ini", std::ios::binary) << ini;
            quellon::MusicListState state(dir.Rules().nameCase);
            std::vector<quellon::ListFileAnswer> answers;
            std::mutex mutex;
            // The no-op deleter leaves dir to its own scope, so dir must outlive the worker.
            quellon::ListWorker worker(std::shared_ptr<const quellon::ProgramFolders>(
                                           &dir, [](const quellon::ProgramFolders*) {}),
                                       quellon::os::MakeFileSystem(),
                                       quellon::os::MakeGb18030CodePage(),
                                       [&](quellon::ListFileAnswer a) {
                                           // The callback may be called on the worker's thread, so
                                           // answers is only touched under mutex.
                                           const std::lock_guard lock(mutex);
                                           answers.push_back(std::move(a));
                                       });
            quellon::MusicListPorts ports{dir, state, worker, list};
            // Until the worker is done, its answers shown as the window's loop shows them.
            const auto settled = [&] {
                while (!worker.Settled()) std::this_thread::yield();
                const std::lock_guard lock(mutex);
                for (auto& a : answers) quellon::ShowListFile(ports, std::move(a));
                answers.clear();
            };
            // The "shown" time starts before the handler, so it includes the handler's own time as
            // well as the wait for the worker.
            const auto t0 = Clock::now();
            load.push_back(Ms([&] { quellon::LoadMusicList(ports); }));
            settled();
            loaded.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            // Each run adds a different path, with r in the name.
            dialog.path = "/home/host/new song " + std::to_string(r) + ".mp3";
            const auto t1 = Clock::now();
            add.push_back(Ms([&] { quellon::AddMusicFile(ports, dialog); }));
            settled();
            added.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t1).count());
            // The current row is set to n / 2 before the delete is timed, for example row 5 of 10
            // entries.
            widget.setCurrentRow(n / 2);
            const auto t2 = Clock::now();
            del.push_back(Ms([&] { quellon::DeleteMusicEntry(ports); }));
            settled();
            deleted.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t2).count());
        }
        // Only medians are printed, and the file size is truncated to whole KB by integer
        // division.
        std::printf("| %d | %zu KB | %.2f / %.2f | %.2f / %.2f | %.2f / %.2f |\n", n,
                    ini.size() / 1024, Summarise(load).median, Summarise(loaded).median,
                    Summarise(add).median, Summarise(added).median, Summarise(del).median,
                    Summarise(deleted).median);
    }
    // Deletes the temporary folder and the list file in it.
    fs::remove_all(root);
    return 0;
}
