// The board's command line: where its sound goes besides the default output. Options it does not
// know are left to the window toolkit (-platform, -style ...).
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quellon {

struct Options {
    std::string roomOutput;    // --room-output NAME: the output the room of a voice chat hears
    bool roomMic = false;      // --room-mic: a microphone of the board's own for the room
    bool listOutputs = false;  // --list-outputs: print the outputs' names and end
    bool help = false;         // --help, -h: print the usage and end
    std::string problem;       // what is wrong with the command line; "" when nothing
};

// The arguments after the program's name, UTF-8.
Options ParseOptions(std::span<const std::string> arguments);

std::string_view Usage();

}  // namespace quellon
