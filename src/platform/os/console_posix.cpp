/*
 * Collects the command-line arguments after the program name, and writes text to stdout or, for
 * errors, stderr.
 */
#include <cstdio>

#include "platform/os/os.h"

namespace quellon::os {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return arguments;
}

void PrintToConsole(std::string_view text, bool error) {
    std::FILE* to = error ? stderr : stdout;
    std::fwrite(text.data(), 1, text.size(), to);
    // Flushing after each write keeps stdout and stderr text in the order it was written.
    std::fflush(to);
}

}  // namespace quellon::os
