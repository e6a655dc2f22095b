// The operating system behind the core's ports; one source file per OS implements each.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/ports.h"

namespace quellon::os {

// The folder of the running executable.
std::unique_ptr<ProgramDirectory> MakeExecutableDirectory();

std::unique_ptr<FileSystem> MakeFileSystem();

// GB18030, the superset of code page 936 that holds every Unicode character.
std::unique_ptr<CodePage> MakeGb18030CodePage();

// Loads the kit by its full path, never through the library search path, and only when the
// file holds exactly `kitImage` (the program's own copy, which must outlive the loader).
std::unique_ptr<SkinKit> MakeSkinKitLoader(std::span<const std::uint8_t> kitImage);

// A descriptor that becomes readable when the process is asked to end (SIGINT, SIGTERM), so
// that the window can close as if the user had closed it; -1 where there is no such request.
int WatchQuitSignals();

// The calling thread yields the cores to every other of the program and the desktop: for work
// that nobody waits for.
void LowerThisThreadsPriority();

// The arguments after the program's name, UTF-8.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Writes UTF-8 text to the terminal the program was started from (standard output, or standard
// error), where there is one.
void PrintToConsole(std::string_view text, bool error = false);

}  // namespace quellon::os
