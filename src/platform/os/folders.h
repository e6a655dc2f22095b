// The program folder and the user's data folder, with what the system says of them.
#pragma once

#include <memory>
#include <string>

#include "core/app/locations.h"

namespace quellon::os {

// `dataDir`: the user's own data folder for the program (the toolkit knows where each system
// keeps it), empty when there is none.
std::unique_ptr<ProgramFolders> MakeProgramFolders(std::string dataDir);

// Primitives, one file per OS.
// Whether this user may make a new file in the folder now.
bool MayCreateFilesIn(const std::string& dir);
// Whether this user may write the existing file at the path now.
bool MayWriteFile(const std::string& path);

}  // namespace quellon::os
