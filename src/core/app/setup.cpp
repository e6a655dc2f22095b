/*
 * Starts the window: activates the start skin, then loads the music list.
 */
#include "core/app/setup.h"

namespace quellon {

void MainWindowCreated(const SkinPorts& skins, const MusicListPorts& musicList) {
    ActivateSkin(skins, kStartSkin);
    LoadMusicList(musicList);
}

}  // namespace quellon
