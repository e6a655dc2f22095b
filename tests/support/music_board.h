// The music list's handlers with the real worker, its answers carried back to the list box
// when the test pumps them, as the window's event loop does. The list box and the file dialog
// are faked; the files and the code page are whatever the test gives.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/musiclist/musiclist.h"
#include "scripted_ports.h"

namespace quellon::testing {

class FakeListBox : public ListBox {
  public:
    struct Item {
        std::string text, key;
    };
    std::vector<Item> items;
    int selected = -1;

    void Clear() override {
        items.clear();
        selected = -1;
    }
    void AddItem(std::string_view text, std::string_view key) override {
        items.push_back({std::string(text), std::string(key)});
    }
    int SelectedIndex() const override { return selected; }
    void Select(int index) override { selected = index; }
    std::string ItemKey(int index) const override {
        if (index < 0 || index >= static_cast<int>(items.size())) return {};
        return items[static_cast<std::size_t>(index)].key;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> t;
        for (const auto& i : items) t.push_back(i.text);
        return t;
    }
};

// Answers that the worker delivered and the test has not yet carried to the list.
class AnswerQueue {
  public:
    void Push(ListFileAnswer answer) {
        const std::lock_guard lock(mutex_);
        answers_.push_back(std::move(answer));
    }
    std::deque<ListFileAnswer> Take() {
        const std::lock_guard lock(mutex_);
        return std::exchange(answers_, {});
    }

  private:
    std::mutex mutex_;
    std::deque<ListFileAnswer> answers_;
};

// A shared_ptr that does not own: for files and code pages that the test itself keeps, and
// that outlive the board.
template <typename T>
std::shared_ptr<T> Borrowed(T& object) {
    return std::shared_ptr<T>(&object, [](T*) {});
}

// A timing for tests: a failed write is tried again soon.
inline constexpr ListWorker::Timing kQuickRetries{std::chrono::milliseconds(20),
                                                  std::chrono::milliseconds(100)};

class MusicBoard {
  public:
    MusicBoard(std::string dir, std::shared_ptr<FileSystem> files,
               std::shared_ptr<const CodePage> codePage, const PathRules& rules = kHostPaths,
               ListWorker::Timing timing = kQuickRetries)
        : programDir(std::move(dir), rules),
          state(rules.nameCase),
          worker(
              Borrowed<const ProgramFolders>(programDir), std::move(files), std::move(codePage),
              [queue = queue_](ListFileAnswer a) { queue->Push(std::move(a)); },
              [](const std::string&) {}, timing) {}
    ~MusicBoard() { worker.Close(std::chrono::seconds(10)); }

    FixedDirectory programDir;
    FakeListBox list;
    FakeDialog dialog;
    MusicListState state;

  private:
    std::shared_ptr<AnswerQueue> queue_ = std::make_shared<AnswerQueue>();

  public:
    ListWorker worker;
    MusicListPorts ports{programDir, state, worker, list};

    // Carries the answers delivered so far to the list.
    void Pump() {
        for (auto& answer : queue_->Take()) ShowListFile(ports, std::move(answer));
    }
    // Polls until the worker has settled, then carries its answers to the list.
    bool Settle(std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (!worker.Settled()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        Pump();
        return true;
    }

    // Polls until every change is in the file, the worker trying again as often as it does.
    bool WaitWritten(std::chrono::milliseconds deadline = std::chrono::seconds(60)) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (worker.Unwritten() > 0 && std::chrono::steady_clock::now() < end) Settle();
        Pump();
        return worker.Unwritten() == 0;
    }

    void Add(const std::string& path) {
        dialog.path = path;
        AddMusicFile(ports, dialog);
        Settle();
    }
    void Delete(int index) {
        list.selected = index;
        DeleteMusicEntry(ports);
        Settle();
    }
    void Play(int index, MediaPlayer& player) {
        list.selected = index;
        PlayMusicEntry(ports, player);
    }
    void Load() {
        LoadMusicList(ports);
        Settle();
    }
};

}  // namespace quellon::testing
