#pragma once

#include <string>
#include <string_view>

namespace quellon {

#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
#else
inline constexpr char kPathSeparator = '/';
#endif

// The program directory followed by the separator and a file name, passed whole; empty when
// the directory is unknown (empty), so that nothing is taken from some other folder.
std::string ProgramFilePath(std::string_view directory, std::string_view fileName);

// The part of a path after its last separator; the whole path when it has none.
std::string_view FileNameOf(std::string_view path);

}  // namespace quellon
