// A clip decoded a little at a time, so that a long file starts sounding at once and never
// needs more memory than a few blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/os/regular_file.h"

namespace quellon::audio {

class ClipStream {
  public:
    virtual ~ClipStream() = default;
    // Fills `out` with interleaved stereo 16-bit samples; returns how many were written, 0 at
    // the end of the clip (or at the first error: a broken file plays as far as it decodes).
    virtual std::size_t Read(std::span<std::int16_t> out) = 0;
};

// An MPEG audio stream (MP3, with or without tags) decoded to stereo at `rate` frames a second,
// whatever the file's own rate and channels; nullptr when the decoder cannot start.
std::unique_ptr<ClipStream> OpenMpegStream(std::unique_ptr<os::RegularFile> file, int rate);

// Whether the first bytes of a file name a container that the MPEG decoder does not read (WAV,
// AIFF, Ogg, FLAC, VOC): such clips go to the mixer's own decoders instead.
bool IsOtherContainer(std::span<const unsigned char> head);

}  // namespace quellon::audio
