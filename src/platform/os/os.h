// The operating system behind the core's ports; one source file per OS implements each.
#pragma once

#include <memory>

#include "app/ports.h"

namespace quellon::os {

// The folder of the running executable.
std::unique_ptr<ProgramDirectory> MakeExecutableDirectory();

std::unique_ptr<FileSystem> MakeFileSystem();

// GB18030, the superset of code page 936 that holds every Unicode character.
std::unique_ptr<CodePage> MakeGb18030CodePage();

// Loads the kit by its full path, never through the library search path.
std::unique_ptr<SkinKit> MakeSkinKitLoader();

}  // namespace quellon::os
