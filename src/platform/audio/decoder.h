// A clip's own samples, as the file holds them: the decoders behind the clip opener.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "platform/os/regular_file.h"

namespace quellon::audio {

enum class SampleType { Int16, Float32 };

struct SampleFormat {
    SampleType type = SampleType::Int16;
    int channels = 0;
    int rate = 0;
    bool operator==(const SampleFormat&) const = default;
    std::size_t FrameBytes() const {
        return static_cast<std::size_t>(channels) * (type == SampleType::Int16 ? 2 : 4);
    }
};

class Decoder {
  public:
    virtual ~Decoder() = default;
    // Interleaved frames in format(); bytes written (whole frames), 0 at the end or at the
    // first error: a broken file plays as far as it decodes. The format may change between
    // calls (an MPEG stream may); it holds for what the call returned.
    virtual std::size_t Read(std::span<std::byte> out) = 0;
    virtual SampleFormat format() const = 0;
};

// MPEG audio layers 1-3, ID3v2 tags (pictures and all) skipped, free of any file extension.
std::unique_ptr<Decoder> OpenMpegDecoder(std::unique_ptr<os::RegularFile> file);
// Whatever libsndfile reads by its content: WAV (integer and float), AIFF, FLAC, Ogg Vorbis and
// Opus, and the like.
std::unique_ptr<Decoder> OpenSndfileDecoder(std::unique_ptr<os::RegularFile> file);

}  // namespace quellon::audio
