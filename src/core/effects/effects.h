#pragma once

#include <string_view>

#include "core/app/locations.h"
#include "core/app/ports.h"

namespace quellon {

// The clip that plays on its own voice, apart from the media player.
inline constexpr std::string_view kDirectClipFileName = "恐怖笛声.mp3";

// Each clip is looked for in the folders of ClipDirs, in their order, by the player itself: the
// window's thread hands over the folders and the clip's name and touches no file.

// Opens the clip on the shared player and plays it from its start.
void PlayEffect(const ProgramFolders& dir, MediaPlayer& player, std::string_view clipFileName);

// Sounds the direct clip on its own voice, then asks the shared player to play what it holds.
void PlayEffectDirect(const ProgramFolders& dir, DirectPlayer& direct, MediaPlayer& player);

void PausePlayback(MediaPlayer& player);

// Slider position p gives p - 1 for both values: -1 .. 99.
void ApplyVolume(const Slider& slider, MediaPlayer& player);

}  // namespace quellon
