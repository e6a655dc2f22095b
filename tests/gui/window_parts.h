// What a window under test is made of: a program folder of its own, the system's files and code
// page, and recording fakes for the player, the kit and the links.
#pragma once

#include <memory>

#include "fakes.h"
#include "os/tempdir.h"
#include "platform/os/os.h"
#include "scripted_ports.h"

namespace quellon::testing {

struct WindowParts {
    TempDir dir;
    std::shared_ptr<FixedDirectory> programDir = std::make_shared<FixedDirectory>(dir.Text());
    std::shared_ptr<FileSystem> files = os::MakeFileSystem();
    std::shared_ptr<const CodePage> codePage = os::MakeGb18030CodePage();
    CallLog log;
    RecordingPlayer player{log};
    RecordingKit kit{log};
    RecordingUrls urls{log};
};

}  // namespace quellon::testing
