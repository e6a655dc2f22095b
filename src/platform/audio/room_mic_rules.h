// What the board's own microphone is made of on a PulseAudio server (or PipeWire's): modules
// the server loads, told apart from anybody else's by the names they give their sink and source.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quellon::audio {

// The sink the board plays into for the room, by the name the board opens it by.
inline constexpr std::string_view kRoomSinkName = "quellon_room";
inline constexpr std::string_view kRoomSinkDescription = "Quellon Room";
// The microphone that chat programs and browsers list.
inline constexpr std::string_view kRoomMicName = "quellon_mic";
inline constexpr std::string_view kRoomMicDescription = "Quellon 麦克风";

struct ModuleLoad {
    std::string module;
    std::string arguments;
};

// Whether the default source is the user's microphone, to be looped into the room: not a monitor
// of an output (which would play the host's whole output into the room, the board twice), not
// the board's own microphone (a loop), and not none.
bool IsUsersMicrophone(std::string_view defaultSource);

// In the order they are loaded (and unloaded in reverse): the room's sink; the user's
// microphone looped into it, where the default source is one; the microphone remapped from the
// sink's monitor, since browsers list no monitors.
std::vector<ModuleLoad> RoomMicModules(std::string_view defaultSource);

// Whether a loaded module (its name and arguments, as the server lists them) is one of those:
// a killed board's to clear before a new set is made.
bool IsRoomMicModule(std::string_view module, std::string_view arguments);

}  // namespace quellon::audio
