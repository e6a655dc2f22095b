// The command line: the room's output, the board's microphone, the outputs listed, what a start
// asks of the board that runs, and what is wrong with it.
#include "core/app/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quellon {
namespace {

// Later fields have defaults, so a row fills only the fields up to the last one it sets. The
// toolkit's options pass with their values and raise no warning. The word after --room-output is
// taken as it stands, even when it looks like an option.
TEST(Options, ReadsWhatItKnowsAndLeavesTheToolkitsAlone) {
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        std::string roomOutput = "";
        bool roomMic = false, listOutputs = false, help = false, version = false;
        std::string remote = "";  // the action's name
        std::vector<std::string> warnings = {};
    } rows[] = {
        {"nothing", {}},
        {"an output's name, apart",
         {"--room-output", "CABLE Input (VB-Audio)"},
         "CABLE Input (VB-Audio)"},
        {"an output's name, joined", {"--room-output=Quellon 房间"}, "Quellon 房间"},
        {"a name that looks like an option", {"--room-output", "--room-mic"}, "--room-mic"},
        {"the microphone", {"--room-mic"}, "", true},
        {"the list", {"--list-outputs"}, "", false, true},
        {"help", {"-h"}, "", false, false, true},
        {"the version", {"--version"}, "", false, false, false, true},
        {"the toolkit's options pass, values and all",
         {"-platform", "offscreen", "--room-mic", "-style=fusion", "--platformtheme", "gtk3",
          "-reverse"},
         "",
         true},
        {"a button by its caption",
         {"--play", "欢呼掌声"},
         "",
         false,
         false,
         false,
         false,
         "欢呼掌声"},
        {"a button by its clip's file",
         {"--play=亲嘴声(敷衍).mp3"},
         "",
         false,
         false,
         false,
         false,
         "亲嘴声"},
        {"the direct clip", {"--play", "恐怖笛声"}, "", false, false, false, false, "恐怖笛声"},
        {"stop", {"--stop"}, "", false, false, false, false, "全部停止"},
        {"pause", {"--pause"}, "", false, false, false, false, "暂停"},
        {"a typo is named, and the rest holds",
         {"--room-mice", "--room-mic"},
         "",
         true,
         false,
         false,
         false,
         "",
         {"unknown option --room-mice, ignored"}},
        {"a stray word is named",
         {"欢呼掌声"},
         "",
         false,
         false,
         false,
         false,
         "",
         {"unexpected argument 欢呼掌声, ignored"}},
    };
    for (const auto& row : rows) {
        const Options options = ParseOptions(row.arguments);
        // These rows must parse cleanly. A problem would make the remaining field checks
        // meaningless.
        ASSERT_EQ(options.problem, "") << row.what;
        EXPECT_EQ(options.roomOutput, row.roomOutput) << row.what;
        EXPECT_EQ(options.roomMic, row.roomMic) << row.what;
        EXPECT_EQ(options.listOutputs, row.listOutputs) << row.what;
        EXPECT_EQ(options.help, row.help) << row.what;
        EXPECT_EQ(options.version, row.version) << row.what;
        EXPECT_EQ(options.remote ? std::string(options.remote->Name()) : "", row.remote)
            << row.what;
        EXPECT_EQ(options.warnings, row.warnings) << row.what;
    }
}

// Each problem is matched as a substring, so a row gives only the telling part of the message. A
// caption with .mp3 is refused, because the extension is accepted only on the clip's file name.
TEST(Options, SaysWhatIsWrongWithTheCommandLine) {
    const struct {
        const char* what;
        std::vector<std::string> arguments;
        std::string problem;
    } rows[] = {
        {"no output's name", {"--room-output"}, "--room-output needs an output's name"},
        {"an empty output's name", {"--room-output="}, "--room-output needs an output's name"},
        {"a value where none is taken", {"--room-mic=yes"}, "--room-mic takes no value"},
        {"two rooms", {"--room-mic", "--room-output", "Cable"}, "the room hears one output"},
        {"no button's name", {"--play"}, "--play needs a button's name"},
        {"no button of that name", {"--play", "掌声"}, "no button is named \"掌声\""},
        {"a caption with the clip's extension", {"--play", "砸玻璃.mp3"}, "no button is named"},
        {"two actions", {"--stop", "--play", "欢呼掌声"}, "one of --play, --stop and --pause"},
        {"stop with a value", {"--stop=now"}, "--stop takes no value"},
    };
    for (const auto& row : rows) {
        const Options options = ParseOptions(row.arguments);
        EXPECT_NE(options.problem.find(row.problem), std::string::npos)
            << row.what << ": " << options.problem;
    }
}

}  // namespace
}  // namespace quellon
