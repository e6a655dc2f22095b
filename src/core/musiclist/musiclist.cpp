#include "musiclist/musiclist.h"

#include "app/paths.h"
#include "musiclist/ini.h"

#include <vector>

namespace quellon {
namespace {

constexpr int kPlayOpenMedia = -1;

std::string MusicListPath(const MusicListPorts& ports) {
    return ProgramFilePath(ports.dir.Path(), kMusicListFileName);
}

std::string ReadMusicList(const MusicListPorts& ports) {
    return ports.files.ReadAll(MusicListPath(ports)).value_or(std::string());
}

std::string Section(const MusicListPorts& ports) {
    return ports.codePage.FromUtf8(kMusicSection).value_or(std::string());
}

std::string SelectedKey(const MusicListPorts& ports) {
    return ports.list.ItemKey(ports.list.SelectedIndex());
}

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
    for (auto at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
        s.replace(at, from.size(), to);
    }
}

}  // namespace

std::string EntryNameFor(std::string_view chosenPath) {
    std::string name(FileNameOf(chosenPath));
    ReplaceAll(name, "=", "＝");
    if (name.starts_with('[')) name.replace(0, 1, "［");
    return name;
}

void LoadMusicList(const MusicListPorts& ports) {
    ports.list.Clear();
    const std::string file = ReadMusicList(ports);
    for (const auto key : ini::ListKeys(file)) {
        ports.list.AddItem(ports.codePage.ToUtf8(key), key);
    }
}

void AddMusicFile(const MusicListPorts& ports, FileDialog& dialog) {
    dialog.SetFilter(kMusicFilter);
    if (!dialog.Show()) return;
    const std::string chosen = dialog.ChosenPath();
    // A line break inside a name or path would split the entry into lines of its own choosing.
    if (chosen.find_first_of("\r\n") != std::string::npos) return;
    const auto key = ports.codePage.FromUtf8(EntryNameFor(chosen));
    const auto value = ports.codePage.FromUtf8(chosen);
    if (key && value && !key->empty()) {
        const std::string path = MusicListPath(ports);
        const std::string before = ReadMusicList(ports);
        ports.files.ReplaceAtomically(path, ini::WriteValue(before, Section(ports), *key, *value));
    }
    LoadMusicList(ports);
}

void DeleteMusicEntry(const MusicListPorts& ports) {
    const std::string path = MusicListPath(ports);
    const std::string key = SelectedKey(ports);
    if (const auto before = ports.files.ReadAll(path)) {
        const std::string after = ini::DeleteKey(*before, Section(ports), key);
        if (after != *before) ports.files.ReplaceAtomically(path, after);
    }
    LoadMusicList(ports);
}

void PlayMusicEntry(const MusicListPorts& ports, MediaPlayer& player) {
    const std::string key = SelectedKey(ports);
    const auto value = ini::ReadValue(ReadMusicList(ports), Section(ports), key);
    player.Open(value ? ports.codePage.ToUtf8(*value) : std::string());
    player.Play(kPlayOpenMedia);
}

}  // namespace quellon

namespace quellon {

std::string ToolkitFilter(std::string_view filter) {
    std::vector<std::string_view> pieces;
    while (!filter.empty()) {
        const auto bar = filter.find('|');
        const auto piece = filter.substr(0, bar);
        if (!piece.empty()) pieces.push_back(piece);
        if (bar == std::string_view::npos) break;
        filter.remove_prefix(bar + 1);
    }
    std::string out;
    for (std::size_t i = 0; i + 1 < pieces.size(); i += 2) {
        if (!out.empty()) out += ";;";
        std::string patterns(pieces[i + 1]);
        ReplaceAll(patterns, ";", " ");
        out.append(pieces[i]).append(" (").append(patterns).append(")");
    }
    return out;
}

}  // namespace quellon
