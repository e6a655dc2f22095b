// How the program writes its files, the same on every system, over that system's primitives.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/app/ports.h"
#include "platform/os/file_primitives.h"

namespace quellon::os {

// How long, at most, a write waits for a file that another program holds for a moment (a
// virus scanner, the search indexer, a cloud-sync client), and for another copy's lock.
inline constexpr auto kBusyPatience = std::chrono::milliseconds(2000);
inline constexpr auto kLockPatience = std::chrono::milliseconds(1000);

// Waits between attempts; tests count the waits instead of spending them.
using Pause = std::function<void(std::chrono::milliseconds)>;

std::unique_ptr<FileSystem> MakeFileSystemOver(std::unique_ptr<FilePrimitives> primitives,
                                               Pause pause = {});

// The whole of a regular file of at most `maxBytes`. A read that fails midway is Unreadable and
// keeps the bytes read before the failure; nothing is read past the limit.
FileRead ReadWholeFile(FilePrimitives& primitives, const std::string& path, std::size_t maxBytes);

// Makes an open file that holds `before` hold `after`, where it stands, without any other file.
// A kill between any two of its calls leaves `before`, `after`, or the lines of both one after
// the other (blank lines between them): an entry may stand twice, none is lost, and no line is
// ever cut short.
FileStatus RewriteInPlace(RewritableFile& file, std::string_view before, std::string_view after);

// Temporary files of the program's own name patterns, written beside the file they become.
inline constexpr char kWriteTempPrefix[] = ".quellon-write-";
inline constexpr char kNewFileTempPrefix[] = ".quellon-new-";
// A lock file this user could not open, moved out of the way (under the write prefix, so that
// what the age rule below removes, it removes too).
inline constexpr char kMovedLockPrefix[] = ".quellon-write-lock-";
// A write takes milliseconds, a slow stick seconds: a temporary this old belongs to a writer
// that died, whichever copy of the program, in whichever folder that shares the file, it was.
inline constexpr auto kStaleTemporaryAge = std::chrono::minutes(10);

// Removes what killed writers left in a folder (UTF-8 path), and lock files moved aside that
// nobody holds any more, whatever their age.
void RemoveStaleTemporaries(FilePrimitives& primitives, const std::string& folder);

// Whether a lock file moved aside in the folder is still held: a copy that locked it before it
// moved may still be writing, and nobody else may until it lets go. The ones nobody holds are
// removed on the way.
bool MovedLockStillHeld(FilePrimitives& primitives, const std::string& folder);

}  // namespace quellon::os
