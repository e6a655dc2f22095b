#include "core/musiclist/musiclist.h"

#include <vector>

#include "core/app/paths.h"

namespace quellon {
namespace {

void ShowEntries(const MusicListPorts& ports) {
    ports.list.Clear();
    for (const auto& entry : ports.state.Shown()) ports.list.AddItem(entry.name, entry.name);
}

// The item's entry, or nullptr for an index that names none.
const MusicEntry* SelectedEntry(const MusicListPorts& ports) {
    const int index = ports.list.SelectedIndex();
    const auto& shown = ports.state.Shown();
    if (index < 0 || static_cast<std::size_t>(index) >= shown.size()) return nullptr;
    return &shown[static_cast<std::size_t>(index)];
}

void Change(const MusicListPorts& ports, ListChange change) {
    const ListChange copy = change;
    const std::uint64_t number = ports.state.Change(std::move(change));
    ShowEntries(ports);
    ports.file.Write(number, copy);
}

}  // namespace

void LoadMusicList(const MusicListPorts& ports) {
    ShowEntries(ports);
    ports.file.Load();
}

void AddMusicFile(const MusicListPorts& ports, FileDialog& dialog) {
    dialog.SetFilter(kMusicFilter);
    if (!dialog.Show()) return;
    const std::string chosen = dialog.ChosenPath();
    // A line break inside a name or path would split the entry into lines of its own choosing.
    if (chosen.find_first_of("\r\n") != std::string::npos) return;
    std::string name = EntryNameFor(chosen, ports.dir.Rules());
    if (name.empty()) return;
    Change(ports, {ListChange::Kind::Set, std::move(name), chosen});
}

void DeleteMusicEntry(const MusicListPorts& ports) {
    // Only an entry of the music section is deleted: with nothing selected, or an item of
    // another section, the list stays as it is.
    const MusicEntry* entry = SelectedEntry(ports);
    if (entry == nullptr || !entry->path) return;
    Change(ports, {ListChange::Kind::Remove, entry->name, {}});
}

void PlayMusicEntry(const MusicListPorts& ports, MediaPlayer& player) {
    const MusicEntry* selected = SelectedEntry(ports);
    const MusicEntry* entry =
        selected == nullptr
            ? nullptr
            : FindMusicEntry(ports.state.Shown(), selected->name, ports.state.nameCase());
    player.Open(entry != nullptr ? *entry->path : std::string());
    player.Play();
}

void ShowListFile(const MusicListPorts& ports, ListFileAnswer answer) {
    const std::vector<MusicEntry> before = ports.state.Shown();
    const MusicEntry* selected = SelectedEntry(ports);
    const std::optional<std::string> keep =
        selected != nullptr ? std::optional(selected->name) : std::nullopt;
    ports.state.FileRead(std::move(answer.entries), answer.writtenUpTo);
    const auto& shown = ports.state.Shown();
    if (shown == before) return;
    // Another copy of the program changed the file, or it was read for the first time.
    ShowEntries(ports);
    if (!keep) return;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i].name == *keep) {
            ports.list.Select(static_cast<int>(i));
            break;
        }
    }
}

}  // namespace quellon
