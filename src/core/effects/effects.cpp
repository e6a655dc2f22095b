#include "core/effects/effects.h"

#include "core/app/paths.h"

namespace quellon {

namespace {
constexpr int kPlayOpenMedia = -1;
constexpr int kDirectFlags = 1;

std::string ClipPath(const ClipPorts& clips, std::string_view clipFileName) {
    return FindClip(ClipDirs(clips.dir), clipFileName, clips.dir.Rules(), clips.files);
}
}  // namespace

void PlayEffect(const ClipPorts& clips, MediaPlayer& player, std::string_view clipFileName) {
    player.Open(ClipPath(clips, clipFileName));
    player.Play(kPlayOpenMedia);
}

void PlayEffectDirect(const ClipPorts& clips, DirectPlayer& direct, MediaPlayer& player) {
    direct.PlayMp3(kDirectFlags, ClipPath(clips, kDirectClipFileName));
    player.Play(kPlayOpenMedia);
}

void PausePlayback(MediaPlayer& player) { player.Pause(); }

void ApplyVolume(const Slider& slider, MediaPlayer& player) {
    const int v = slider.Position() - 1;
    player.SetVolume(v, v);
}

}  // namespace quellon
