#pragma once

#include <string>
#include <string_view>

#include "core/app/ports.h"

namespace quellon {

inline constexpr std::string_view kMusicListFileName = "music.ini";
inline constexpr std::string_view kMusicSection = "音乐";
inline constexpr std::string_view kMusicFilter = "MP3/WAV||*.mp3;*.wav";
// Far above any real list (100,000 entries take about 8 MB); a larger file is not read, shows
// an empty list, and Add and Delete leave it alone.
inline constexpr std::size_t kMaxMusicListBytes = 64u << 20;

// What the music list handlers reach: the file beside the program and the list box.
struct MusicListPorts {
    const ProgramDirectory& dir;
    FileSystem& files;
    const CodePage& codePage;
    ListBox& list;
};

// The name under which a chosen file is stored: its file name, with the two characters that
// the INI format would misread ("=" anywhere, "[" at the start) replaced by their full-width
// forms, which read the same.
std::string EntryNameFor(std::string_view chosenPath, const PathRules& rules);

// "Description||*.a;*.b" as the toolkit's dialogs write it: "Description (*.a *.b)".
// Pairs of description and patterns are separated by "|"; empty pieces are skipped.
std::string ToolkitFilter(std::string_view filter);

// Empties the list box and fills it from the music list file, one item per line with "=".
void LoadMusicList(const MusicListPorts& ports);

// Asks for a file, remembers it under its name, and rebuilds the list.
void AddMusicFile(const MusicListPorts& ports, FileDialog& dialog);

// Forgets the selected entry and rebuilds the list.
void DeleteMusicEntry(const MusicListPorts& ports);

// Plays the selected entry's path through the shared player.
void PlayMusicEntry(const MusicListPorts& ports, MediaPlayer& player);

}  // namespace quellon
