// The music list's entries as the window holds them: names and paths in UTF-8, the way keys
// compare, and the changes that Add and Delete make.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/paths.h"

namespace quellon {

// One line of the list's file that holds "=", in file order.
struct MusicEntry {
    std::string name;  // the text before the first "=", untrimmed: what the list box shows
    // The text after it, blanks around it removed, for a line of the music section; none for a
    // line of another section, which is shown but neither played nor deleted.
    std::optional<std::string> path;

    bool operator==(const MusicEntry&) const = default;
};

// Whether two keys name the same entry: blanks around them do not count, and letters compare as
// file names do on this system (ASCII letters only; UTF-8 keeps every other byte above 0x7F).
bool SameEntryName(std::string_view a, std::string_view b, NameCase nameCase);

// The name under which a chosen file is stored: its file name, with the two characters that
// the INI format would misread ("=" anywhere, "[" at the start) replaced by their full-width
// forms, which read the same.
std::string EntryNameFor(std::string_view chosenPath, const PathRules& rules);

// What an Add or a Delete asks of the list.
struct ListChange {
    enum class Kind { Set, Remove };
    Kind kind = Kind::Set;
    std::string name;
    std::string path;  // Set only

    bool operator==(const ListChange&) const = default;
};

// The music section's first entry of that name, or nullptr.
const MusicEntry* FindMusicEntry(const std::vector<MusicEntry>& entries, std::string_view name,
                                 NameCase nameCase);

// The change made to entries as the file takes it: a Set gives the first music entry of its
// name the new name and path, or adds one after the last music entry; a Remove takes the first
// music entry of its name away.
void ApplyChange(std::vector<MusicEntry>& entries, const ListChange& change, NameCase nameCase);

// What the window shows: the file as it was last read or written, with the changes not yet
// written on top. Owned by the window's thread; the file itself is reached only by the worker.
class MusicListState {
  public:
    explicit MusicListState(NameCase nameCase) : nameCase_(nameCase) {}

    // Takes a change and gives it its number; the worker is told of it under that number.
    std::uint64_t Change(ListChange change);
    // The file as the worker found it, holding every change up to `writtenUpTo` (0: none).
    void FileRead(std::vector<MusicEntry> entries, std::uint64_t writtenUpTo);

    const std::vector<MusicEntry>& Shown() const { return shown_; }
    NameCase nameCase() const { return nameCase_; }

  private:
    void Rebuild();

    struct Pending {
        std::uint64_t number;
        ListChange change;
    };
    NameCase nameCase_;
    std::vector<MusicEntry> file_;
    std::vector<Pending> pending_;
    std::vector<MusicEntry> shown_;
    std::uint64_t next_ = 1;
};

}  // namespace quellon
