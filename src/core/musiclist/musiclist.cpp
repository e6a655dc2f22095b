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

std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to) {
    std::string out;
    out.reserve(s.size());
    for (auto at = s.find(from); at != std::string_view::npos; at = s.find(from)) {
        out.append(s.substr(0, at)).append(to);
        s.remove_prefix(at + from.size());
    }
    out.append(s);
    return out;
}

}  // namespace

std::string EntryNameFor(std::string_view chosenPath) {
    std::string name = ReplaceAll(FileNameOf(chosenPath), "=", "＝");
    if (name.starts_with('[')) name = "［" + name.substr(1);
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
        out.append(pieces[i]).append(" (").append(ReplaceAll(pieces[i + 1], ";", " ")).append(")");
    }
    return out;
}

}  // namespace quellon
