#include "core/effects/effects.h"

#include "core/app/paths.h"

namespace quellon {

namespace {
constexpr int kPlayOpenMedia = -1;
constexpr int kDirectFlags = 1;
}  // namespace

void PlayEffect(const ProgramDirectory& dir, MediaPlayer& player, std::string_view clipFileName) {
    player.Open(ProgramFilePath(dir.Path(), clipFileName, dir.Rules()));
    player.Play(kPlayOpenMedia);
}

void PlayEffectDirect(const ProgramDirectory& dir, DirectPlayer& direct, MediaPlayer& player) {
    direct.PlayMp3(kDirectFlags, ProgramFilePath(dir.Path(), kDirectClipFileName, dir.Rules()));
    player.Play(kPlayOpenMedia);
}

void PausePlayback(MediaPlayer& player) { player.Pause(); }

void ApplyVolume(const Slider& slider, MediaPlayer& player) {
    const int v = slider.Position() - 1;
    player.SetVolume(v, v);
}

}  // namespace quellon
