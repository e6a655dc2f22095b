// What the board's own microphone is made of on a PulseAudio server (or PipeWire's): modules
// the server loads, told apart from anybody else's by the names they give their sink and source,
// and from another running board's by the owner each set is marked with.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellon::audio {

// One board's set. The first has the plain names, by which a chat program remembers the
// microphone it was given; a board started while another's set is in use makes its own,
// numbered from 2 ("Quellon 麦克风 2"), so that each room keeps hearing the board it was given.
struct RoomSet {
    int number = 1;
    std::string SinkName() const;         // the sink the board plays into for the room
    std::string SinkDescription() const;  // ... by the name the board opens it by
    std::string MicName() const;          // the microphone that chat programs and browsers list
    std::string MicDescription() const;
};

struct ModuleLoad {
    std::string module;
    std::string arguments;
};

// A module as the server lists it.
struct ListedModule {
    std::uint32_t index = 0;
    std::string module;
    std::string arguments;
};

// Whether the default source is the user's microphone, to be looped into the room: not a monitor
// of an output (which would play the host's whole output into the room, the board twice), not
// a board's own microphone (a loop), and not none.
bool IsUsersMicrophone(std::string_view defaultSource);

// A source's name as the value of a module's argument, in double quotes, which both servers'
// parsers take whole (spaces and all); nothing for a name that holds a quote, a backslash or a
// control character, which the two servers' parsers do not read alike.
std::optional<std::string> QuotedArgument(std::string_view value);

// The set's sink and the microphone remapped from the sink's monitor (since browsers list no
// monitors), in the order they are loaded, each marked with its owner's process id. No rate is
// given: the sink runs at the server's own (44.1 kHz on PulseAudio as Debian sets it up, 48 kHz
// on PipeWire), so that the board's stream is converted once, by the server, as for any output.
std::vector<ModuleLoad> RoomMicModules(const RoomSet& set, long owner);

// The user's microphone looped into the set's sink; nothing where the default source is not the
// user's microphone or its name cannot be given to the server.
std::optional<ModuleLoad> RoomLoopback(const RoomSet& set, std::string_view defaultSource);

// The set a loaded module belongs to, and the owner it is marked with (0: none, a set made
// before sets were marked); nothing for a module of anybody else's.
struct RoomMicModule {
    int set = 1;
    long owner = 0;
};
std::optional<RoomMicModule> RoomMicModuleOf(std::string_view module, std::string_view arguments);

// The modules of sets whose owner is no longer running (a board that was killed): to unload,
// last loaded first. A set is kept while any of its modules names a running owner.
std::vector<std::uint32_t> LeftoverRoomMicModules(const std::vector<ListedModule>& loaded,
                                                  const std::function<bool(long)>& running);

// The modules of the sets that `owner` marked, last loaded first: a board's own, to take out,
// those loaded after it gave up waiting for the server included.
std::vector<std::uint32_t> RoomMicModulesOf(const std::vector<ListedModule>& loaded, long owner);

// The set a new board makes: the lowest number that none of `loaded` holds.
RoomSet FreeRoomSet(const std::vector<ListedModule>& loaded);

}  // namespace quellon::audio
