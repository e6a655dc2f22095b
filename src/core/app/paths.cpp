/*
 * Cuts paths at their last separator and joins a folder and a name under the given PathRules,
 * without asking the file system anything.
 */
#include "core/app/paths.h"

namespace quellon {

PathParts SplitPath(std::string_view path, const PathRules& rules) {
    const auto cut = path.find_last_of(rules.separators);
    if (cut == std::string_view::npos) return {false, {}, path};
    return {true, path.substr(0, cut), path.substr(cut + 1)};
}

std::string FolderOf(std::string_view path, const PathRules& rules) {
    const PathParts parts = SplitPath(path, rules);
    if (!parts.hasFolder) return ".";
    // A separator at the very start leaves no folder text, so the root is that separator itself:
    // "/" for "/x".
    if (parts.folder.empty()) return std::string(1, path.front());
    std::string folder(parts.folder);
    // A bare "C:" would name the drive's current folder, so the separator is added to give "C:\".
    if (folder.size() == 2 && folder[1] == ':') folder += rules.separator;
    return folder;
}

std::string ProgramFilePath(std::string_view directory, std::string_view fileName,
                            const PathRules& rules) {
    std::string path;
    if (directory.empty()) return path;
    path.reserve(directory.size() + 1 + fileName.size());
    path.append(directory);
    path.push_back(rules.separator);
    path.append(fileName);
    return path;
}

std::string_view FileNameOf(std::string_view path, const PathRules& rules) {
    return SplitPath(path, rules).name;
}

}  // namespace quellon
