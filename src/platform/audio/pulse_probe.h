// A look at the PulseAudio server before SDL's audio starts on it.
#pragma once

namespace quellon::audio {

// Whether a PulseAudio server answers and has no output at all (no default sink), as when the
// only headset is unplugged and the server keeps no stand-in. SDL 2.26's PulseAudio driver,
// started then, copies the server's null default-output name and crashes. False when no server
// answers within a second, or where there is no PulseAudio (Windows). Blocks: the device's
// thread only.
bool PulseServerWithoutOutput();

}  // namespace quellon::audio
