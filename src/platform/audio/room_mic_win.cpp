/*
 * Where there is no such sound server, it logs a hint to use --room-output and returns an output
 * whose empty Name() leaves the board playing to the default output alone.
 */
#include <string>

#include "platform/audio/room_mic.h"
#include "platform/os/log.h"

namespace quellon::audio {
namespace {

class NoRoom final : public RoomOutput {
  public:
    std::string Name() const override { return {}; }
};

}  // namespace

std::unique_ptr<RoomOutput> MakeRoomMicrophone() {
    QUELLON_LOG(Audio,
                "no microphone of the board's own here: send it to a virtual cable with "
                "--room-output");
    return std::make_unique<NoRoom>();
}

}  // namespace quellon::audio
