// Reading a file that is known to be a regular file: never a pipe, a device or a folder, so
// that opening and reading it cannot wait for ever or run without end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/app/ports.h"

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
};

// How an open went.
enum class OpenStatus { Ok, Missing, NotRegular, Failed };

// Opens a UTF-8 path for reading; whatever is not a regular file is refused without waiting.
std::unique_ptr<RegularFile> OpenRegularFile(const std::string& path, OpenStatus* status = nullptr);

// The whole of a regular file of at most `maxBytes`; anything else is Missing or Unreadable,
// and nothing is read past the limit, even from a file that grows meanwhile.
FileRead ReadRegularFile(const std::string& path, std::size_t maxBytes);

// Temporary files of the program's own name patterns, written beside the file they become: the
// music list's (written under its lock) and a new kit's (written without it).
inline constexpr char kWriteTempPrefix[] = ".quellon-write-";
inline constexpr char kNewFileTempPrefix[] = ".quellon-new-";

// Removes what killed writers left in a folder (UTF-8 path): every list temporary, since the
// caller holds the list's lock, and kit temporaries old enough that no writer is still at them.
void RemoveStaleTemporaries(const std::string& folder);

}  // namespace quellon::os
