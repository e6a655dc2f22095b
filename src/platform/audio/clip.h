// The one way a clip is opened, by either voice: the file's first bytes pick the decoder (never
// its name), and the clip is decoded and converted a block at a time as it is heard, so that a
// long file starts at once and needs no more memory than a few blocks whatever its length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace quellon::audio {

class ClipStream {
  public:
    virtual ~ClipStream() = default;
    // Fills `out` with interleaved stereo 16-bit samples at the rate the clip was opened for;
    // returns how many were written, 0 at the end of the clip.
    virtual std::size_t Read(std::span<std::int16_t> out) = 0;
};

// Opens a regular file and readies it to sound at `rate` frames a second, stereo, whatever its
// own rate (8 to 192 kHz) and channels (1 to 8). nullptr, without waiting, for anything that
// is not a regular file or yields no sound at all: such a clip is skipped quietly.
std::unique_ptr<ClipStream> OpenClip(const std::string& path, int rate);

// Whether a file of these bytes would sound when opened as above, by the same decoders and
// checks; a file is read whole and checked before it becomes a button's clip.
bool HoldsSound(std::string_view bytes);

// The length of the ID3v2 tag that starts `head`, header and footer included; 0 for none.
std::int64_t Id3v2Size(std::span<const unsigned char> head);

// Whether the first bytes of a file name a container that is not MPEG audio (RIFF/WAVE, AIFF,
// Ogg, FLAC, ...); everything else is tried as MPEG audio, which has no reliable magic.
bool IsContainerNotMpeg(std::span<const unsigned char> head);

}  // namespace quellon::audio
