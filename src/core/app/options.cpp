/*
 * Parses the board's command line against two tables: its own options, each with a setter that
 * fills Options and returns what is wrong with the value, and the window toolkit's options, which
 * are skipped along with their value. ParseOptions reads the arguments once, cutting each at its
 * first '=', and stops at the first problem. An argument in neither table becomes a warning. At
 * most one remote action is taken, and --room-mic cannot be combined with --room-output.
 */
#include "core/app/options.h"

#include <optional>

namespace quellon {
namespace {

// Each option's name is matched whole, dashes included. `takesValue` lets it use the next argument
// when no '=' gives a value.
struct Option {
    std::string_view name;
    bool takesValue;
    // What is wrong with the value; "" when it is taken.
    std::string (*set)(Options&, std::string value);
};

// --play, --stop and --pause share this check, so a second one (or a second --play) is the problem
// and the first stays in `o.remote`. For example, "--stop --pause" gives "--pause: one of ...".
std::string SetRemote(Options& o, std::string_view option, std::optional<Action> action) {
    if (o.remote) return std::string(option) + ": one of --play, --stop and --pause at a time";
    o.remote = action;
    return {};
}

// The setters are lambdas without captures, so each converts to the plain function pointer that
// Option holds, which lets the table be constexpr. A setter gets "" when no value came.
constexpr Option kOptions[] = {
    {"--room-output", true,
     [](Options& o, std::string value) {
         // An empty value comes from "--room-output=" or from the option being the last argument.
         if (value.empty())
             return std::string(
                 "--room-output needs an output's name, as quellon --list-outputs prints them");
         o.roomOutput = std::move(value);
         return std::string();
     }},
    {"--room-mic", false,
     [](Options& o, std::string) {
         o.roomMic = true;
         return std::string();
     }},
    {"--list-outputs", false,
     [](Options& o, std::string) {
         o.listOutputs = true;
         return std::string();
     }},
    {"--play", true,
     [](Options& o, std::string value) {
         if (value.empty())
             return std::string("--play needs a button's name, as it stands on the button");
         const std::optional<Action> action = FindAction(value);
         // An unknown button is a problem rather than a warning, and it leaves `remote` unset.
         if (!action) return "--play: no button is named \"" + value + "\"";
         return SetRemote(o, "--play", action);
     }},
    {"--stop", false,
     [](Options& o, std::string) { return SetRemote(o, "--stop", Action{Action::Kind::StopAll}); }},
    {"--pause", false,
     [](Options& o, std::string) { return SetRemote(o, "--pause", Action{Action::Kind::Pause}); }},
    {"--version", false,
     [](Options& o, std::string) {
         o.version = true;
         return std::string();
     }},
    {"--help", false,
     [](Options& o, std::string) {
         o.help = true;
         return std::string();
     }},
    {"-h", false,
     [](Options& o, std::string) {
         o.help = true;
         return std::string();
     }},
};

// The window toolkit's own options, with one dash or two, and whether the next argument is
// their value: they pass without a word.
struct ToolkitOption {
    std::string_view name;
    bool takesValue;
};
// The names are stored without dashes. FindToolkit strips one or two before matching, so "-style"
// and "--style" both match "style".
constexpr ToolkitOption kToolkitOptions[] = {
    {"platform", true},
    {"platformpluginpath", true},
    {"platformtheme", true},
    {"plugin", true},
    {"qmljsdebugger", false},
    {"qwindowgeometry", true},
    {"qwindowicon", true},
    {"qwindowtitle", true},
    {"reverse", false},
    {"session", true},
    {"style", true},
    {"stylesheet", true},
    {"widgetcount", false},
    {"display", true},
    {"geometry", true},
    {"name", true},
    {"title", true},
    {"visual", true},
    {"ncols", true},
    {"cmap", true},
    {"im", true},
    {"inputstyle", true},
    {"sync", false},
    {"nograb", false},
    {"dograb", false},
    {"graphicssystem", true},
};

// The match includes the dashes, so "-play" is not --play. It ends up among the unknown options.
const Option* Find(std::string_view name) {
    for (const Option& option : kOptions)
        if (option.name == name) return &option;
    return nullptr;
}

// The toolkit's option that `name` ("-style", "--platform") names, or nullptr.
const ToolkitOption* FindToolkit(std::string_view name) {
    // A bare word, such as a stray button name, is never a toolkit option and ends up among the
    // warnings.
    if (!name.starts_with('-')) return nullptr;
    name.remove_prefix(name.starts_with("--") ? 2 : 1);
    for (const ToolkitOption& option : kToolkitOptions)
        if (option.name == name) return &option;
    return nullptr;
}

}  // namespace

Options ParseOptions(std::span<const std::string> arguments) {
    Options options;
    // Parsing stops at the first problem, and the arguments after it are neither read nor warned
    // about.
    for (std::size_t i = 0; i < arguments.size() && options.problem.empty(); ++i) {
        const std::string_view argument = arguments[i];
        // Only the first '=' cuts the argument, so "--play=a=b" asks for the button named "a=b".
        const std::size_t equals = argument.find('=');
        const std::string_view name = argument.substr(0, equals);
        const Option* option = Find(name);
        if (option == nullptr) {
            if (const ToolkitOption* toolkit = FindToolkit(name)) {
                // Without '=', a toolkit option that takes a value skips the next argument as that
                // value, as in "-style fusion". If it is the last argument, the loop simply ends.
                if (toolkit->takesValue && equals == std::string_view::npos) ++i;
            } else {
                // The warning names the whole argument, including any '=' part.
                options.warnings.push_back(std::string(argument.starts_with('-')
                                                           ? "unknown option "
                                                           : "unexpected argument ") +
                                           std::string(argument) + ", ignored");
            }
            continue;
        }
        std::optional<std::string> value;
        if (equals != std::string_view::npos)
            value = std::string(argument.substr(equals + 1));
        else if (option->takesValue && i + 1 < arguments.size())
            value = arguments[++i];
        // An option without a value can only get one through '='. So "--stop=x" is a problem,
        // while "--stop x" passes and leaves "x" as an unexpected argument.
        if (!option->takesValue && value)
            options.problem = std::string(option->name) + " takes no value";
        else
            options.problem = option->set(options, value.value_or(std::string()));
    }
    // This is checked after all arguments are read, so the order of the two options does not
    // matter.
    if (options.problem.empty() && options.roomMic && !options.roomOutput.empty())
        options.problem = "--room-mic and --room-output: the room hears one output, not two";
    return options;
}

// The text is a string literal, so the view stays valid for the whole run.
std::string_view Usage() {
    return "Usage: quellon [--room-output NAME | --room-mic] [--list-outputs]\n"
           "       quellon --play NAME | --stop | --pause\n"
           "       quellon --version | --help\n"
           "\n"
           "  --room-output NAME  play to the output NAME too (a virtual cable that a voice\n"
           "                      chat takes as its microphone), the same mix at the same volume\n"
           "  --room-mic          make a microphone of the board's own, \"Quellon 麦克风\",\n"
           "                      that carries the board and your microphone (Linux)\n"
           "  --list-outputs      print the names of the outputs that --room-output takes\n"
           "  --play NAME         the board you started first plays the button NAME, as its\n"
           "                      click does (its caption, e.g. 欢呼掌声, or its clip file,\n"
           "                      e.g. 欢呼掌声.mp3); with no board running, one starts and plays\n"
           "  --stop              the board you started first stops everything that sounds\n"
           "  --pause             ... does what its 暂停 buttons do\n"
           "  --version           print the version\n";
}

}  // namespace quellon
