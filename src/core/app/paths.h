#pragma once

#include <string>
#include <string_view>

namespace quellon {

// Whether two names that differ only in the case of ASCII letters are the same name.
enum class NameCase { Sensitive, Insensitive };

// How the operating system writes paths and compares names. The OS layer says which rules
// hold (ProgramDirectory::Rules); the core itself knows no operating system.
struct PathRules {
    char separator;               // put between a folder and a name
    std::string_view separators;  // any of these ends the folder part of a path
    NameCase nameCase;            // how file names, and so the list's keys, compare
};

inline constexpr PathRules kPosixPaths{'/', "/", NameCase::Sensitive};
// The Windows file dialog may hand back either separator.
inline constexpr PathRules kWindowsPaths{'\\', "\\/", NameCase::Insensitive};

// A path cut at its last separator.
struct PathParts {
    bool hasFolder;           // false: the path is a bare name
    std::string_view folder;  // the text before the separator; empty for "/x"
    std::string_view name;    // the text after it; the whole path when it has no separator
};
PathParts SplitPath(std::string_view path, const PathRules& rules);

// The folder to open for what lies beside `path`: "/" for "/x", "C:\" for "C:\x" (a bare "C:"
// names the drive's current folder, not its root), "." for a bare name.
std::string FolderOf(std::string_view path, const PathRules& rules);

// The program directory followed by the separator and a file name, passed whole; empty when
// the directory is unknown (empty), so that nothing is taken from some other folder.
std::string ProgramFilePath(std::string_view directory, std::string_view fileName,
                            const PathRules& rules);

// The part of a path after its last separator; the whole path when it has none.
std::string_view FileNameOf(std::string_view path, const PathRules& rules);

}  // namespace quellon
