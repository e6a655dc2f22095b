// Reading a file that is known to be a regular file: never a pipe, a device or a folder, so
// that opening and reading it cannot wait for ever or run without end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace quellon::os {

class RegularFile {
  public:
    virtual ~RegularFile() = default;
    virtual std::int64_t Size() const = 0;
    enum class From { Start, Current, End };
    // The new position, or -1.
    virtual std::int64_t Seek(std::int64_t offset, From from) = 0;
    // Bytes read; 0 at the end or on an error.
    virtual std::size_t Read(void* buffer, std::size_t size) = 0;
    // Whether a read has failed: only then was a 0 from Read not the end of the file.
    virtual bool ReadFailed() const = 0;
};

// How an open went.
enum class OpenStatus { Ok, Missing, NotRegular, Failed };

// Opens a UTF-8 path for reading; whatever is not a regular file is refused without waiting.
std::unique_ptr<RegularFile> OpenRegularFile(const std::string& path, OpenStatus* status = nullptr);

}  // namespace quellon::os
