// MPEG audio through libmpg123 in feed mode: the decoder is handed the file's bytes as it asks
// for them, so it never opens a file itself and never looks at a name.
#include <mpg123.h>

#include <array>

#include "platform/audio/decoder.h"
#include "platform/os/log.h"

namespace quellon::audio {
namespace {

// Junk before the first frame is read through up to this far when the clip is opened (the
// opener has stepped over any tags already).
constexpr std::int64_t kMaxLeadIn = 4 << 20;

class MpegDecoder final : public Decoder {
  public:
    MpegDecoder(std::unique_ptr<os::RegularFile> file, mpg123_handle* decoder)
        : file_(std::move(file)), decoder_(decoder) {}
    ~MpegDecoder() override { mpg123_delete(decoder_); }
    MpegDecoder(const MpegDecoder&) = delete;
    MpegDecoder& operator=(const MpegDecoder&) = delete;

    std::size_t Read(std::span<std::byte> out) override {
        while (!ended_) {
            std::size_t bytes = 0;
            const int rc = mpg123_read(decoder_, reinterpret_cast<unsigned char*>(out.data()),
                                       out.size(), &bytes);
            if (rc == MPG123_NEW_FORMAT) UpdateFormat();
            if (bytes > 0) {
                produced_ = true;
                return bytes;
            }
            if (rc == MPG123_NEED_MORE) {
                const std::size_t got = file_->Read(input_.data(), input_.size());
                fed_ += static_cast<std::int64_t>(got);
                if (got == 0 || (!produced_ && fed_ > kMaxLeadIn) ||
                    mpg123_feed(decoder_, input_.data(), got) != MPG123_OK)
                    ended_ = true;
            } else if (rc != MPG123_NEW_FORMAT && rc != MPG123_OK) {
                if (rc != MPG123_DONE)
                    QUELLON_LOG(Audio, "MPEG decoding stopped: " << mpg123_strerror(decoder_));
                ended_ = true;
            }
        }
        return 0;
    }

    SampleFormat format() const override { return format_; }

  private:
    void UpdateFormat() {
        long rate = 0;
        int channels = 0, encoding = 0;
        if (mpg123_getformat(decoder_, &rate, &channels, &encoding) == MPG123_OK)
            format_ = {SampleType::Int16, channels, static_cast<int>(rate)};
    }

    std::unique_ptr<os::RegularFile> file_;
    mpg123_handle* decoder_;
    std::array<unsigned char, 16 * 1024> input_{};
    SampleFormat format_;
    std::int64_t fed_ = 0;
    bool produced_ = false;
    bool ended_ = false;
};

}  // namespace

std::unique_ptr<Decoder> OpenMpegDecoder(std::unique_ptr<os::RegularFile> file) {
    int error = MPG123_OK;
    mpg123_handle* decoder = mpg123_new(nullptr, &error);
    if (decoder == nullptr) {
        QUELLON_LOG(Audio, "no MPEG decoder: " << mpg123_plain_strerror(error));
        return nullptr;
    }
    // Every rate the decoder knows, mono or stereo, as 16-bit samples: the clip's own, which the
    // opener converts.
    bool ok = mpg123_param(decoder, MPG123_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0) == MPG123_OK &&
              mpg123_format_none(decoder) == MPG123_OK;
    const long* rates = nullptr;
    std::size_t count = 0;
    mpg123_rates(&rates, &count);
    for (std::size_t i = 0; ok && i < count; ++i)
        ok = mpg123_format(decoder, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16) ==
             MPG123_OK;
    if (!ok || mpg123_open_feed(decoder) != MPG123_OK) {
        QUELLON_LOG(Audio, "MPEG decoder set-up failed: " << mpg123_strerror(decoder));
        mpg123_delete(decoder);
        return nullptr;
    }
    return std::make_unique<MpegDecoder>(std::move(file), decoder);
}

}  // namespace quellon::audio
