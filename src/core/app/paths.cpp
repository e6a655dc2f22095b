#include "core/app/paths.h"

namespace quellon {

std::string ProgramFilePath(std::string_view directory, std::string_view fileName) {
    std::string path;
    if (directory.empty()) return path;
    path.reserve(directory.size() + 1 + fileName.size());
    path.append(directory);
    path.push_back(kPathSeparator);
    path.append(fileName);
    return path;
}

std::string_view FileNameOf(std::string_view path) {
#ifdef _WIN32
    // The Windows dialog may hand back either separator.
    const auto cut = path.find_last_of("\\/");
#else
    const auto cut = path.find_last_of('/');
#endif
    return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace quellon
