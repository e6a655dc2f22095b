// The music list's handlers over real files in a program folder, the list box and the file
// dialog faked.
#pragma once

#include <memory>
#include <string>

#include "core/musiclist/musiclist.h"
#include "fakes.h"
#include "platform/os/os.h"

namespace quellon::testing {

class ListBoard {
  public:
    // Over the system's own files, or over `files` (which must outlive the board).
    explicit ListBoard(const std::string& dir) : ListBoard(dir, quellon::os::MakeFileSystem()) {}
    ListBoard(const std::string& dir, FileSystem& files) : programDir(dir), files_(files) {}

    FixedDirectory programDir;
    FakeListBox list;
    FakeDialog dialog;

  private:
    ListBoard(const std::string& dir, std::unique_ptr<FileSystem> owned)
        : programDir(dir), owned_(std::move(owned)), files_(*owned_) {}
    std::unique_ptr<FileSystem> owned_;
    FileSystem& files_;
    std::unique_ptr<CodePage> cp_ = quellon::os::MakeGb18030CodePage();

  public:
    MusicListPorts ports{programDir, files_, *cp_, list};

    void Add(const std::string& path) {
        dialog.path = path;
        AddMusicFile(ports, dialog);
    }
    void Delete(int index) {
        list.selected = index;
        DeleteMusicEntry(ports);
    }
    void Load() { LoadMusicList(ports); }
};

}  // namespace quellon::testing
