#include "platform/os/regular_file.h"

#include "platform/os/log.h"

namespace quellon::os {

FileRead ReadRegularFile(const std::string& path, std::size_t maxBytes) {
    FileRead out;
    OpenStatus status;
    const auto file = OpenRegularFile(path, &status);
    if (file == nullptr) {
        out.status = status == OpenStatus::Missing ? FileRead::Status::Missing
                                                   : FileRead::Status::Unreadable;
        if (status != OpenStatus::Missing) QUELLON_LOG(Files, "cannot read " << path);
        return out;
    }
    out.status = FileRead::Status::Unreadable;
    if (static_cast<std::uint64_t>(file->Size()) > maxBytes) {
        QUELLON_LOG(Files, path << " is larger than " << maxBytes << " bytes: not read");
        return out;
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(file->Size()));
    char buffer[65536];
    while (bytes.size() <= maxBytes) {
        const std::size_t n = file->Read(buffer, sizeof buffer);
        if (n == 0) break;
        bytes.append(buffer, n);
    }
    if (bytes.size() > maxBytes) return out;
    out.status = FileRead::Status::Ok;
    out.bytes = std::move(bytes);
    return out;
}

}  // namespace quellon::os
