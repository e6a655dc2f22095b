/*
 * Reads and rewrites the shortcuts text, and loads and saves the file through the FileSystem port.
 * ReadShortcuts and WithShortcut both go through Split and FindAction, so a line belongs to an
 * action by what its name resolves to, not by its spelling: "x" and "x.mp3" for one button are one
 * action. SaveShortcut takes the lock, reads, edits and replaces, in that order, so the edit is
 * made on the file as it stands under the lock.
 */
#include "core/effects/shortcuts.h"

#include <algorithm>
#include <optional>

namespace quellon {
namespace {

// The mark an editor may put before UTF-8 text. It is skipped on reading and written back first on
// rewriting.
constexpr std::string_view kBom = "\xEF\xBB\xBF";

std::string_view Trimmed(std::string_view s) {
    // '\r' counts as blank, so a CR left on a line is trimmed.
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// The file's lines, without their ends; the last one may be empty (a file that ends in one).
std::vector<std::string_view> Lines(std::string_view text) {
    // Empty text gives one empty line, and a trailing '\n' leaves an empty last piece.
    std::vector<std::string_view> lines;
    while (true) {
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            lines.push_back(text);
            return lines;
        }
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        text.remove_prefix(end + 1);
    }
}

struct Line {
    std::string_view name;
    std::string_view keys;
};

std::optional<Line> Split(std::string_view line) {
    line = Trimmed(line);
    // A '#' or ';' after leading blanks still marks a comment.
    if (line.empty() || line.front() == '#' || line.front() == ';') return std::nullopt;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    // Only the first '=' splits, so the keys may themselves contain '='.
    return Line{Trimmed(line.substr(0, equals)), Trimmed(line.substr(equals + 1))};
}

// Compares by resolved action, so comments, lines without '=' and names of no button are never
// taken as the action's line.
bool IsLineOf(std::string_view line, const Action& action) {
    const std::optional<Line> split = Split(line);
    if (!split) return false;
    const std::optional<Action> found = FindAction(split->name);
    return found && *found == action;
}

}  // namespace

std::vector<Shortcut> ReadShortcuts(std::string_view text, const KeyReader& read) {
    // Without this skip the mark would sit in front of the first line's name and that name would
    // match nothing.
    if (text.starts_with(kBom)) text.remove_prefix(kBom.size());
    std::vector<Shortcut> shortcuts;
    for (const std::string_view raw : Lines(text)) {
        const std::optional<Line> line = Split(raw);
        if (!line) continue;
        const std::optional<Action> action = FindAction(line->name);
        if (!action) continue;
        std::string keys = read(line->keys);
        // Keys the reader cannot read set nothing.
        if (keys.empty()) continue;
        // Example: with "A=Ctrl+1" first, a later "B=Ctrl+1" and a later "A=Ctrl+2" are both
        // passed over.
        const bool taken = std::any_of(shortcuts.begin(), shortcuts.end(), [&](const Shortcut& s) {
            return s.action == *action || s.keys == keys;
        });
        if (!taken) shortcuts.push_back({*action, std::move(keys)});
    }
    return shortcuts;
}

std::string WithShortcut(std::string_view text, const Action& action, std::string_view keys) {
    std::string out;
    if (text.starts_with(kBom)) {
        out += kBom;
        text.remove_prefix(kBom.size());
    }
    // CR LF is used for every written line if any line has it, otherwise LF, so a mixed file comes
    // out uniform.
    const std::string_view end = text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
    const std::string line =
        keys.empty() ? std::string() : std::string(action.Name()) + "=" + std::string(keys);
    std::vector<std::string_view> lines = Lines(text);
    // A file that ends in a line end leaves an empty last piece: it is no line of its own.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    // Starting at true for empty keys drops every line of the action and adds none.
    bool written = keys.empty();
    for (const std::string_view raw : lines) {
        if (IsLineOf(raw, action)) {
            if (written) continue;
            written = true;
            out += line;
        } else {
            out += raw;
        }
        out += end;
    }
    // No line named the action: the new one goes at the end.
    if (!written) {
        out += line;
        out += end;
    }
    return out;
}

namespace {

// The byte limit handed to ReadAll.
constexpr std::size_t kMostShortcutsBytes = 256 * 1024;

std::string ShortcutsPath(const ProgramFolders& dir) {
    return ProgramFilePath(dir.DataDir(), kShortcutsFileName, dir.Rules());
}

}  // namespace

std::optional<std::string> LoadShortcutsFile(const ProgramFolders& dir, const FileSystem& files) {
    const std::string path = ShortcutsPath(dir);
    // With no path to be had, it reads as an empty file.
    if (path.empty()) return std::string();
    FileRead read = files.ReadAll(path, kMostShortcutsBytes);
    switch (read.status) {
        case FileRead::Status::Ok:
            return std::move(read.bytes);
        case FileRead::Status::Missing:
            return std::string();
        // Unreadable gives nullopt, so SaveShortcut will not write over it.
        case FileRead::Status::Unreadable:
            break;
    }
    return std::nullopt;
}

std::optional<std::string> SaveShortcut(const ProgramFolders& dir, FileSystem& files,
                                        const Action& action, std::string_view keys) {
    const std::string path = ShortcutsPath(dir);
    // The data folder is made before locking, since the lock is taken on a path inside it.
    if (path.empty() || !dir.MakeDataDir()) return std::nullopt;
    const std::unique_ptr<FileLock> lock = files.LockForUpdate(path);
    if (!lock) return std::nullopt;
    // Read again under the lock rather than taking text the caller already holds, so changes by
    // another copy made in between are kept.
    const std::optional<std::string> before = LoadShortcutsFile(dir, files);
    if (!before) return std::nullopt;
    std::string after = WithShortcut(*before, action, keys);
    // Unchanged text is not written, but is still returned.
    if (after != *before && !files.ReplaceAtomically(path, after)) return std::nullopt;
    return after;
}

const Shortcut* HolderOf(const std::vector<Shortcut>& shortcuts, std::string_view keys,
                         const Action& except) {
    // Exact comparison of key strings; the first holder in vector order is returned.
    for (const Shortcut& s : shortcuts)
        if (s.keys == keys && !(s.action == except)) return &s;
    return nullptr;
}

}  // namespace quellon
