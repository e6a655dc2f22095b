/*
 * Thin steps over the player ports: the caller passes folders and clip names, and the players find
 * and open the files.
 */
#include "core/effects/effects.h"

namespace quellon {

void PlayEffect(const ProgramFolders& dir, MediaPlayer& player, std::string_view clipFileName) {
    player.OpenClip(ClipDirs(dir), clipFileName);
    player.Play();
}

void PlayEffectDirect(const ProgramFolders& dir, DirectPlayer& direct, MediaPlayer& player) {
    direct.PlayClip(ClipDirs(dir), kDirectClipFileName);
    player.Play();
}

void PausePlayback(MediaPlayer& player) { player.Pause(); }

void ApplyVolume(const Slider& slider, MediaPlayer& player) {
    // Both channels get the same value, so there is no balance.
    const int v = slider.Position() - 1;
    player.SetVolume(v, v);
}

}  // namespace quellon
