// The program folder and the user's data folder, with what the system says of them.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "core/app/locations.h"
#include "core/effects/loudness.h"

namespace quellon::os {

// `dataDir`: the user's own data folder for the program (the toolkit knows where each system
// keeps it), empty when there is none.
std::unique_ptr<ProgramFolders> MakeProgramFolders(std::string dataDir);

// Makes a folder and the folders above it (UTF-8 path); whether it exists afterwards.
bool MakeFolders(const std::string& dir);

// The size and modification time of the regular file at the path, links followed; nullopt for
// anything else.
std::optional<FileStamp> StampOf(const std::string& path);

// Primitives, one file per OS.
// Whether this user may make a new file in the folder now.
bool MayCreateFilesIn(const std::string& dir);
// Whether this user may write the existing file at the path now.
bool MayWriteFile(const std::string& path);

}  // namespace quellon::os
