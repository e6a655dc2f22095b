// The board's command line: where its sound goes besides the default output, and what a start
// asks of a board that already runs. The window toolkit's own options (-platform, -style ...)
// are left to it; any other option is named in a warning and otherwise ignored.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/effects/actions.h"

namespace quellon {

struct Options {
    std::string roomOutput;    // --room-output NAME: the output the room of a voice chat hears
    bool roomMic = false;      // --room-mic: a microphone of the board's own for the room
    bool listOutputs = false;  // --list-outputs: print the outputs' names and end
    bool help = false;         // --help, -h: print the usage and end
    bool version = false;      // --version: print the version and end
    // --play NAME, --stop, --pause: what the board that runs is to do; with none running,
    // --play starts one that does it.
    std::optional<Action> remote;
    std::vector<std::string> warnings;  // options that mean nothing here, each named
    std::string problem;                // what is wrong with the command line; "" when nothing
};

// The arguments after the program's name, UTF-8.
Options ParseOptions(std::span<const std::string> arguments);

std::string_view Usage();

}  // namespace quellon
