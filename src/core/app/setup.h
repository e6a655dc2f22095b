#pragma once

#include "core/musiclist/musiclist.h"
#include "core/skins/skins.h"

namespace quellon {

// Runs once, when the window and all its controls exist: the skin first, then the music list.
void MainWindowCreated(const SkinPorts& skins, const MusicListPorts& musicList);

}  // namespace quellon
