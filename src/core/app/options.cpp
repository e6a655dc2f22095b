#include "core/app/options.h"

#include <optional>

namespace quellon {
namespace {

struct Option {
    std::string_view name;
    bool takesValue;
    void (*set)(Options&, std::string value);
};

constexpr Option kOptions[] = {
    {"--room-output", true, [](Options& o, std::string value) { o.roomOutput = std::move(value); }},
    {"--room-mic", false, [](Options& o, std::string) { o.roomMic = true; }},
    {"--list-outputs", false, [](Options& o, std::string) { o.listOutputs = true; }},
    {"--help", false, [](Options& o, std::string) { o.help = true; }},
    {"-h", false, [](Options& o, std::string) { o.help = true; }},
};

const Option* Find(std::string_view name) {
    for (const Option& option : kOptions)
        if (option.name == name) return &option;
    return nullptr;
}

}  // namespace

Options ParseOptions(std::span<const std::string> arguments) {
    Options options;
    for (std::size_t i = 0; i < arguments.size() && options.problem.empty(); ++i) {
        const std::string_view argument = arguments[i];
        const std::size_t equals = argument.find('=');
        const Option* option = Find(argument.substr(0, equals));
        if (option == nullptr) continue;  // the toolkit's
        std::optional<std::string> value;
        if (equals != std::string_view::npos)
            value = std::string(argument.substr(equals + 1));
        else if (option->takesValue && i + 1 < arguments.size())
            value = arguments[++i];
        if (option->takesValue && (!value || value->empty()))
            options.problem = std::string(option->name) +
                              " needs an output's name, as quellon --list-outputs prints them";
        else if (!option->takesValue && value)
            options.problem = std::string(option->name) + " takes no value";
        else
            option->set(options, value.value_or(std::string()));
    }
    if (options.problem.empty() && options.roomMic && !options.roomOutput.empty())
        options.problem = "--room-mic and --room-output: the room hears one output, not two";
    return options;
}

std::string_view Usage() {
    return "Usage: quellon [--room-output NAME | --room-mic] [--list-outputs]\n"
           "\n"
           "  --room-output NAME  play to the output NAME too (a virtual cable that a voice\n"
           "                      chat takes as its microphone), the same mix at the same volume\n"
           "  --room-mic          make a microphone of the board's own, \"Quellon 麦克风\",\n"
           "                      that carries the board and your microphone (Linux)\n"
           "  --list-outputs      print the names of the outputs that --room-output takes\n";
}

}  // namespace quellon
