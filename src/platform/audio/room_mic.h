// The board's own microphone for a voice-chat room: on the sound server (PulseAudio, or PipeWire
// through pipewire-pulse), a sink that the board plays into besides the default output, the
// user's microphone looped into it, and a source remapped from its monitor that chat programs
// and browsers list as a microphone ("Quellon 麦克风"). The host hears the board as before and
// not their own voice; the room hears both.
#pragma once

#include <memory>

#include "platform/audio/device.h"

namespace quellon::audio {

// Clears what a board that was killed left on the server, then makes a new set; the output's
// Name() is "" where the server refused (no server, a module missing: logged), and the board
// then plays to the default output alone. Taken out of the server again when destroyed. Blocks
// on the server (a second at most for each request): the device's thread only. Where there is
// no such server (Windows), it makes nothing.
std::unique_ptr<RoomOutput> MakeRoomMicrophone();

}  // namespace quellon::audio
