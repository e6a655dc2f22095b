#include "core/app/paths.h"

namespace quellon {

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
    const auto cut = path.find_last_of(rules.separators);
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace quellon
