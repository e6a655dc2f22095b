/*
 * Where there is no PulseAudio, the probe always answers false.
 */
#include "platform/audio/pulse_probe.h"

namespace quellon::audio {

bool PulseServerWithoutOutput() { return false; }

}  // namespace quellon::audio
