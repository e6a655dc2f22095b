// The operating system behind the core's ports; one source file per OS implements each.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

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

}  // namespace quellon::os
