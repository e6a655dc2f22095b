/*
 * Keeps the window's view of the music list. MusicListState holds the file as last read plus the
 * numbered changes not yet known to be in it, and rebuilds the shown list by replaying those
 * changes with ApplyChange. Name lookups skip entries without a path, so lines of other sections
 * are never matched, changed or removed. Everything here works on vectors in memory; the file is
 * reached elsewhere.
 */
#include "core/musiclist/entries.h"

#include <algorithm>

namespace quellon {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

// Only A to Z are lowered, so UTF-8 bytes above 0x7F stay untouched.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Replaces left to right and never rescans what it wrote: "==" becomes two full-width signs.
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

std::vector<MusicEntry>::iterator FindIn(std::vector<MusicEntry>& entries, std::string_view name,
                                         NameCase nameCase) {
    return std::find_if(entries.begin(), entries.end(), [&](const MusicEntry& e) {
        return e.path && SameEntryName(e.name, name, nameCase);
    });
}

}  // namespace

bool SameEntryName(std::string_view a, std::string_view b, NameCase nameCase) {
    a = TrimBlanks(a);
    b = TrimBlanks(b);
    if (nameCase == NameCase::Sensitive) return a == b;
    // The four-iterator form also compares lengths, so "ab" and "abc" differ.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

std::string EntryNameFor(std::string_view chosenPath, const PathRules& rules) {
    // Example: "a=b.mp3" is stored as "a＝b.mp3".
    std::string name = ReplaceAll(FileNameOf(chosenPath, rules), "=", "＝");
    // Only a '[' in the first byte is replaced; one later in the name stays.
    if (name.starts_with('[')) name = "［" + name.substr(1);
    return name;
}

const MusicEntry* FindMusicEntry(const std::vector<MusicEntry>& entries, std::string_view name,
                                 NameCase nameCase) {
    const auto it = std::find_if(entries.begin(), entries.end(), [&](const MusicEntry& e) {
        return e.path && SameEntryName(e.name, name, nameCase);
    });
    return it == entries.end() ? nullptr : &*it;
}

void ApplyChange(std::vector<MusicEntry>& entries, const ListChange& change, NameCase nameCase) {
    const auto at = FindIn(entries, change.name, nameCase);
    if (change.kind == ListChange::Kind::Remove) {
        if (at != entries.end()) entries.erase(at);
        return;
    }
    if (at != entries.end()) {
        *at = {change.name, change.path};
        return;
    }
    // base() of the reverse iterator points just past the last music entry. For [M1, M2, O] the
    // new entry goes between M2 and O.
    const auto lastMusic = std::find_if(entries.rbegin(), entries.rend(),
                                        [](const MusicEntry& e) { return e.path.has_value(); });
    // A list without music entries gets its music section at the end.
    entries.insert(lastMusic == entries.rend() ? entries.end() : lastMusic.base(),
                   {change.name, change.path});
}

std::uint64_t MusicListState::Change(ListChange change) {
    // Numbers start at 1, so a FileRead with writtenUpTo 0 drops no pending change.
    const std::uint64_t number = next_++;
    ApplyChange(shown_, change, nameCase_);
    pending_.push_back({number, std::move(change)});
    return number;
}

void MusicListState::FileRead(std::vector<MusicEntry> entries, std::uint64_t writtenUpTo) {
    file_ = std::move(entries);
    // Changes up to writtenUpTo are now in file_. Later ones stay pending and are replayed on top.
    std::erase_if(pending_, [&](const Pending& p) { return p.number <= writtenUpTo; });
    Rebuild();
}

void MusicListState::Rebuild() {
    // Replaying in number order shows what the file will hold once each change is written in turn.
    shown_ = file_;
    for (const auto& p : pending_) ApplyChange(shown_, p.change, nameCase_);
}

}  // namespace quellon
