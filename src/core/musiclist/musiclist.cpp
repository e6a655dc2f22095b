#include "core/musiclist/musiclist.h"

#include <vector>

#include "core/app/paths.h"
#include "core/musiclist/ini.h"

namespace quellon {
namespace {

constexpr int kPlayOpenMedia = -1;

std::string MusicListPath(const MusicListPorts& ports) {
    return ProgramFilePath(ports.dir.Path(), kMusicListFileName, ports.dir.Rules());
}

FileRead ReadMusicList(const MusicListPorts& ports, const std::string& path) {
    return ports.files.ReadAll(path, kMaxMusicListBytes);
}

// What may be shown and looked up: the whole file, or, when a read failed midway, the lines
// that came whole before the failure (a line cut short would pair a name with half a path).
std::string ReadableLines(const MusicListPorts& ports) {
    FileRead read = ReadMusicList(ports, MusicListPath(ports));
    if (read.ok()) return std::move(read.bytes);
    const auto end = read.bytes.rfind("\r\n");
    return end == std::string::npos ? std::string() : read.bytes.substr(0, end + 2);
}

// Reads the list, lets `change` make the new contents and writes them back, all under the lock
// that other copies of the program take too. Only a missing file counts as an empty list: a
// file that is there but cannot be read whole is never replaced, so that what could not be read
// is not lost with the change.
template <typename Change>
void UpdateMusicList(const MusicListPorts& ports, Change change) {
    const std::string path = MusicListPath(ports);
    if (path.empty()) return;
    const auto lock = ports.files.LockForUpdate(path);
    if (lock == nullptr) return;
    const FileRead before = ReadMusicList(ports, path);
    if (before.status == FileRead::Status::Unreadable) return;
    if (const std::optional<std::string> after = change(before.bytes))
        ports.files.ReplaceAtomically(path, *after);
}

// UTF-8 as it stands, bad sequences shown as U+FFFD.
class Utf8Text final : public CodePage {
  public:
    std::string ToUtf8(std::string_view s) const override {
        std::string out;
        out.reserve(s.size());
        for (std::size_t i = 0; i < s.size();) {
            const std::size_t n = SequenceLength(s.substr(i));
            if (n == 0) {
                out += "\xEF\xBF\xBD";
                ++i;
            } else {
                out.append(s.substr(i, n));
                i += n;
            }
        }
        return out;
    }
    std::optional<std::string> FromUtf8(std::string_view utf8) const override {
        if (ToUtf8(utf8) != utf8) return std::nullopt;
        return std::string(utf8);
    }

  private:
    // The length of the well-formed sequence at the start of `s`, or 0.
    static std::size_t SequenceLength(std::string_view s) {
        const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
        const unsigned char c = b(0);
        if (c < 0x80) return 1;
        std::size_t n;
        unsigned low = 0x80, high = 0xBF;  // the second byte's range
        if (c >= 0xC2 && c <= 0xDF) {
            n = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 3;
            if (c == 0xE0) low = 0xA0;
            if (c == 0xED) high = 0x9F;  // no surrogates
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4;
            if (c == 0xF0) low = 0x90;
            if (c == 0xF4) high = 0x8F;
        } else {
            return 0;
        }
        if (s.size() < n || b(1) < low || b(1) > high) return 0;
        for (std::size_t k = 2; k < n; ++k)
            if (b(k) < 0x80 || b(k) > 0xBF) return 0;
        return n;
    }
};

// The file's own text: code page 936 (GB18030), or UTF-8 when it starts with the UTF-8 mark,
// as an editor may have saved it; an entry added to such a file is written in UTF-8 too.
const CodePage& TextOf(const MusicListPorts& ports, std::string_view file) {
    static const Utf8Text kUtf8;
    return file.starts_with(ini::kUtf8Bom) ? static_cast<const CodePage&>(kUtf8) : ports.codePage;
}

std::string Section(const CodePage& text) {
    return text.FromUtf8(kMusicSection).value_or(std::string());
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

std::string EntryNameFor(std::string_view chosenPath, const PathRules& rules) {
    std::string name = ReplaceAll(FileNameOf(chosenPath, rules), "=", "＝");
    if (name.starts_with('[')) name = "［" + name.substr(1);
    return name;
}

void LoadMusicList(const MusicListPorts& ports) {
    ports.list.Clear();
    const std::string file = ReadableLines(ports);
    const CodePage& text = TextOf(ports, file);
    for (const auto key : ini::ListKeys(file)) {
        ports.list.AddItem(text.ToUtf8(key), key);
    }
}

void AddMusicFile(const MusicListPorts& ports, FileDialog& dialog) {
    dialog.SetFilter(kMusicFilter);
    if (!dialog.Show()) return;
    const std::string chosen = dialog.ChosenPath();
    // A line break inside a name or path would split the entry into lines of its own choosing.
    if (chosen.find_first_of("\r\n") != std::string::npos) return;
    UpdateMusicList(ports, [&](const std::string& before) -> std::optional<std::string> {
        const CodePage& text = TextOf(ports, before);
        const auto key = text.FromUtf8(EntryNameFor(chosen, ports.dir.Rules()));
        const auto value = text.FromUtf8(chosen);
        if (!key || !value || key->empty()) return std::nullopt;
        return ini::WriteValue(before, Section(text), *key, *value, ports.dir.Rules().nameCase);
    });
    LoadMusicList(ports);
}

void DeleteMusicEntry(const MusicListPorts& ports) {
    const std::string key = SelectedKey(ports);
    UpdateMusicList(ports, [&](const std::string& before) -> std::optional<std::string> {
        std::string after =
            ini::DeleteKey(before, Section(TextOf(ports, before)), key, ports.dir.Rules().nameCase);
        if (after == before) return std::nullopt;  // nothing to delete: the file is not touched
        return after;
    });
    LoadMusicList(ports);
}

void PlayMusicEntry(const MusicListPorts& ports, MediaPlayer& player) {
    const std::string key = SelectedKey(ports);
    const std::string file = ReadableLines(ports);
    const CodePage& text = TextOf(ports, file);
    const auto value = ini::ReadValue(file, Section(text), key, ports.dir.Rules().nameCase);
    player.Open(value ? text.ToUtf8(*value) : std::string());
    player.Play(kPlayOpenMedia);
}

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
