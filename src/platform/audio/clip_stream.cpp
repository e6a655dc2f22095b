#include "platform/audio/clip_stream.h"

#include <mpg123.h>

#include <array>
#include <string_view>

#include "platform/os/log.h"

namespace quellon::audio {
namespace {

class MpegStream final : public ClipStream {
  public:
    MpegStream(std::unique_ptr<os::RegularFile> file, mpg123_handle* decoder)
        : file_(std::move(file)), decoder_(decoder) {}
    ~MpegStream() override { mpg123_delete(decoder_); }
    MpegStream(const MpegStream&) = delete;
    MpegStream& operator=(const MpegStream&) = delete;

    std::size_t Read(std::span<std::int16_t> out) override {
        while (!ended_) {
            std::size_t bytes = 0;
            const int rc = mpg123_read(decoder_, reinterpret_cast<unsigned char*>(out.data()),
                                       out.size_bytes(), &bytes);
            if (bytes > 0) return bytes / sizeof(std::int16_t);
            if (rc == MPG123_NEED_MORE) {
                // The decoder is fed the file's bytes as it asks for them.
                const std::size_t got = file_->Read(input_.data(), input_.size());
                if (got == 0 || mpg123_feed(decoder_, input_.data(), got) != MPG123_OK)
                    ended_ = true;
            } else if (rc != MPG123_NEW_FORMAT && rc != MPG123_OK) {
                if (rc != MPG123_DONE)
                    QUELLON_LOG(Audio, "clip decoding stopped: " << mpg123_strerror(decoder_));
                ended_ = true;
            }
        }
        return 0;
    }

  private:
    std::unique_ptr<os::RegularFile> file_;
    mpg123_handle* decoder_;
    std::array<unsigned char, 16 * 1024> input_{};
    bool ended_ = false;
};

}  // namespace

std::unique_ptr<ClipStream> OpenMpegStream(std::unique_ptr<os::RegularFile> file, int rate) {
    int error = MPG123_OK;
    mpg123_handle* decoder = mpg123_new(nullptr, &error);
    if (decoder == nullptr) {
        QUELLON_LOG(Audio, "no MPEG decoder: " << mpg123_plain_strerror(error));
        return nullptr;
    }
    // One output format, whatever the file holds: the decoder resamples and makes mono stereo.
    if (mpg123_param(decoder, MPG123_FLAGS, MPG123_FORCE_STEREO | MPG123_QUIET, 0) != MPG123_OK ||
        mpg123_param(decoder, MPG123_FORCE_RATE, rate, 0) != MPG123_OK ||
        mpg123_format_none(decoder) != MPG123_OK ||
        mpg123_format(decoder, rate, MPG123_STEREO, MPG123_ENC_SIGNED_16) != MPG123_OK ||
        mpg123_open_feed(decoder) != MPG123_OK) {
        QUELLON_LOG(Audio, "MPEG decoder set-up failed: " << mpg123_strerror(decoder));
        mpg123_delete(decoder);
        return nullptr;
    }
    return std::make_unique<MpegStream>(std::move(file), decoder);
}

bool IsOtherContainer(std::span<const unsigned char> head) {
    const std::string_view bytes(reinterpret_cast<const char*>(head.data()), head.size());
    for (std::string_view magic : {"RIFF", "FORM", "OggS", "fLaC", "Creative Voice File"})
        if (bytes.starts_with(magic)) return true;
    return false;
}

}  // namespace quellon::audio
