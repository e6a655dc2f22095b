// The music list's handlers over real files in a program folder and the real code page, the
// list box and the file dialog faked.
#pragma once

#include <memory>
#include <string>

#include "fakes.h"
#include "platform/os/os.h"

namespace quellon::testing {

class ListBoard : public MusicBoard {
  public:
    // Over the system's own files, or over `files` (which must outlive the board).
    explicit ListBoard(const std::string& dir)
        : MusicBoard(dir, quellon::os::MakeFileSystem(), quellon::os::MakeGb18030CodePage()) {}
    ListBoard(const std::string& dir, FileSystem& files, ListWorker::Timing timing = kQuickRetries)
        : MusicBoard(dir, Borrowed(files), quellon::os::MakeGb18030CodePage(), kHostPaths, timing) {
    }
};

}  // namespace quellon::testing
