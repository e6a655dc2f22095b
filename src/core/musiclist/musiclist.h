// The music list's handlers: what Add, Delete, a double-click and the start do. The window's
// list (MusicListState) is the truth for the window; the file is read and written by the worker
// (ListFileAccess), and no handler waits on it.
#pragma once

#include <string>
#include <string_view>

#include "core/app/locations.h"
#include "core/app/ports.h"
#include "core/musiclist/entries.h"
#include "core/musiclist/list_worker.h"

namespace quellon {

inline constexpr std::string_view kMusicListFileName = "music.ini";
inline constexpr std::string_view kMusicPatterns[] = {"*.mp3", "*.wav"};
inline constexpr FileFilter kMusicFilter{"MP3/WAV", kMusicPatterns};
// Far above any real list (100,000 entries take about 8 MB); a larger file is not read, shows
// an empty list, and Add and Delete leave it alone.
inline constexpr std::size_t kMaxMusicListBytes = 64u << 20;

// What the music list handlers reach; all of it is the window thread's. Where the list's file
// is, the worker asks of the same folders for every load and change.
struct MusicListPorts {
    const ProgramFolders& dir;
    MusicListState& state;
    ListFileAccess& file;
    ListBox& list;
};

// Empties the list box, shows the list as the window holds it, and asks for the file's.
void LoadMusicList(const MusicListPorts& ports);

// Asks for a file, remembers it under its name, shows the list, and has the change written.
void AddMusicFile(const MusicListPorts& ports, FileDialog& dialog);

// Forgets the selected entry, shows the list, and has the change written.
void DeleteMusicEntry(const MusicListPorts& ports);

// Plays the selected entry's path through the shared player.
void PlayMusicEntry(const MusicListPorts& ports, MediaPlayer& player);

// What the worker found in the file: the list box is rebuilt when what it shows changes,
// keeping the selected entry selected.
void ShowListFile(const MusicListPorts& ports, ListFileAnswer answer);

}  // namespace quellon
