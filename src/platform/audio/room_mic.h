// The board's own microphone for a voice-chat room: on the sound server (PulseAudio, or PipeWire
// through pipewire-pulse), a sink that the board plays into besides the default output, the
// user's microphone looped into it, and a source remapped from its monitor that chat programs
// and browsers list as a microphone ("Quellon 麦克风"). The host hears the board as before and
// not their own voice; the room hears both.
#pragma once

#include <memory>

#include "platform/audio/device.h"

namespace quellon::audio {

// Clears what a board that was killed left on the server (a running board's set stays), then
// makes a set of its own; the output's Name() is "" where the server refused (no server, a
// module missing, no answer in time: logged), and the board then plays to the default output
// alone. While it lives, a thread of its own follows the user's default microphone into the
// room. Taken out of the server again when destroyed. Blocks on the server for two seconds at
// most in all: the device's thread only. Where there is no such server (Windows), it makes
// nothing.
std::unique_ptr<RoomOutput> MakeRoomMicrophone();

}  // namespace quellon::audio
