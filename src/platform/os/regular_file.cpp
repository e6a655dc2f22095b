#include "platform/os/regular_file.h"

#include <chrono>
#include <filesystem>
#include <system_error>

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

void RemoveStaleTemporaries(const std::string& folder) {
    namespace fs = std::filesystem;
    // A kit write takes milliseconds: a temporary of it this old belongs to a writer that died.
    constexpr auto kStaleNewFileAge = std::chrono::minutes(10);
    std::error_code error;
    const auto now = fs::file_time_type::clock::now();
    for (fs::directory_iterator it(fs::path(std::u8string(folder.begin(), folder.end())), error),
         end;
         !error && it != end; it.increment(error)) {
        const auto name = it->path().filename().u8string();
        const std::string_view text(reinterpret_cast<const char*>(name.data()), name.size());
        const bool listTemporary = text.starts_with(kWriteTempPrefix);
        if (!listTemporary && !text.starts_with(kNewFileTempPrefix)) continue;
        std::error_code ignored;
        if (!it->is_regular_file(ignored) || it->is_symlink(ignored)) continue;
        if (!listTemporary && now - it->last_write_time(ignored) <= kStaleNewFileAge) continue;
        if (fs::remove(it->path(), ignored))
            QUELLON_LOG(Files, "removed a stale temporary file " << text);
    }
}

}  // namespace quellon::os
