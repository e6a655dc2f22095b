// The command line: the room's output, the board's microphone, the outputs listed.
#include "core/app/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quellon {
namespace {

TEST(Options, ReadsTheRoomsOutputAndLeavesTheToolkitsAlone) {
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        std::string roomOutput;
        bool roomMic, listOutputs, help;
        bool problem;
    } rows[] = {
        {"nothing", {}, "", false, false, false, false},
        {"an output's name, apart",
         {"--room-output", "CABLE Input (VB-Audio)"},
         "CABLE Input (VB-Audio)",
         false,
         false,
         false,
         false},
        {"an output's name, joined",
         {"--room-output=Quellon 房间"},
         "Quellon 房间",
         false,
         false,
         false,
         false},
        {"a name that looks like an option",
         {"--room-output", "--room-mic"},
         "--room-mic",
         false,
         false,
         false,
         false},
        {"the microphone", {"--room-mic"}, "", true, false, false, false},
        {"the list", {"--list-outputs"}, "", false, true, false, false},
        {"help", {"-h"}, "", false, false, true, false},
        {"the toolkit's options pass",
         {"-platform", "offscreen", "--room-mic", "-style=fusion"},
         "",
         true,
         false,
         false,
         false},
        {"no name", {"--room-output"}, "", false, false, false, true},
        {"an empty name", {"--room-output="}, "", false, false, false, true},
        {"a value where none is taken", {"--room-mic=yes"}, "", false, false, false, true},
        {"two rooms", {"--room-mic", "--room-output", "Cable"}, "Cable", true, false, false, true},
    };
    for (const auto& row : rows) {
        const Options options = ParseOptions(row.arguments);
        EXPECT_EQ(!options.problem.empty(), row.problem) << row.what << ": " << options.problem;
        if (row.problem) continue;
        EXPECT_EQ(options.roomOutput, row.roomOutput) << row.what;
        EXPECT_EQ(options.roomMic, row.roomMic) << row.what;
        EXPECT_EQ(options.listOutputs, row.listOutputs) << row.what;
        EXPECT_EQ(options.help, row.help) << row.what;
    }
}

}  // namespace
}  // namespace quellon
