#include "platform/audio/clip.h"

#define SDL_MAIN_HANDLED
#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/audio/decoder.h"
#include "platform/os/log.h"

namespace quellon::audio {
namespace {

// One decoded block: about a tenth of a second of most clips.
constexpr std::size_t kBlockFrames = 4096;
constexpr int kMaxChannels = 8;
// Tags one after another, as some taggers leave them.
constexpr int kMaxTags = 16;

SDL_AudioFormat SdlFormat(SampleType type) {
    return type == SampleType::Int16 ? AUDIO_S16SYS : AUDIO_F32SYS;
}

bool Playable(const SampleFormat& format) {
    return format.channels >= 1 && format.channels <= kMaxChannels && format.rate >= 1000 &&
           format.rate <= 384000;
}

// A decoder's frames converted to stereo 16-bit at the rate asked for by SDL's resampler, which
// keeps pitch and length whatever the clip's own rate.
class ConvertedClip final : public ClipStream {
  public:
    ConvertedClip(std::unique_ptr<Decoder> decoder, int rate)
        : decoder_(std::move(decoder)), rate_(rate), block_(kBlockFrames * kMaxChannels * 4) {}
    ~ConvertedClip() override { FreeConverter(); }
    ConvertedClip(const ConvertedClip&) = delete;
    ConvertedClip& operator=(const ConvertedClip&) = delete;

    std::size_t Read(std::span<std::int16_t> out) override {
        for (;;) {
            if (carried_ < carry_.size()) {
                const std::size_t n = std::min(out.size(), carry_.size() - carried_);
                std::copy_n(carry_.begin() + static_cast<std::ptrdiff_t>(carried_), n, out.begin());
                carried_ += n;
                return n;
            }
            if (converter_ != nullptr) {
                const std::size_t got = Take(out);
                if (got > 0) return got;
            }
            if (ended_) return 0;
            Feed();
        }
    }

  private:
    // Converted samples, no more than the clip's own length once it has ended.
    std::size_t Take(std::span<std::int16_t> out) {
        // Whole stereo frames only.
        const int bytes = static_cast<int>((out.size() & ~std::size_t{1}) * 2);
        const int got = SDL_AudioStreamGet(converter_, out.data(), bytes);
        if (got <= 0) return 0;
        std::int64_t frames = got / 4;
        if (finished_) frames = std::clamp<std::int64_t>(expected_ - taken_, 0, frames);
        taken_ += frames;
        return static_cast<std::size_t>(frames) * 2;
    }

    void Feed() {
        // About kBlockFrames of the clip, whatever its format: a small block is ready soon.
        const std::size_t frameBytes = std::max<std::size_t>(decoder_->format().FrameBytes(), 4);
        const std::size_t bytes = decoder_->Read(
            std::span(block_).first(std::min(block_.size(), kBlockFrames * frameBytes)));
        if (bytes == 0) {
            Finish();
            ended_ = true;
            return;
        }
        const SampleFormat format = decoder_->format();
        if (converter_ == nullptr || format != format_) {
            // What the old format left in the converter is heard before the new one.
            Drain();
            if (!Playable(format)) {
                QUELLON_LOG(Audio, "a clip of " << format.channels << " channels at " << format.rate
                                                << " Hz is not played");
                ended_ = true;
                return;
            }
            converter_ =
                SDL_NewAudioStream(SdlFormat(format.type), static_cast<Uint8>(format.channels),
                                   format.rate, AUDIO_S16SYS, 2, rate_);
            if (converter_ == nullptr) {
                QUELLON_LOG(Audio, "no converter for a clip: " << SDL_GetError());
                ended_ = true;
                return;
            }
            format_ = format;
            fed_ = taken_ = 0;
            finished_ = false;
        }
        fed_ += static_cast<std::int64_t>(bytes / format_.FrameBytes());
        if (SDL_AudioStreamPut(converter_, block_.data(), static_cast<int>(bytes)) != 0)
            ended_ = true;
    }

    // The resampler keeps the last few hundred frames back, and its flush loses them: silence
    // pushes them out, and what comes after the clip's own length is cut off.
    void Finish() {
        if (converter_ == nullptr || finished_) return;
        expected_ = fed_ * rate_ / format_.rate;
        const std::vector<std::byte> silence(static_cast<std::size_t>(format_.rate / 10 + 1024) *
                                             format_.FrameBytes());
        SDL_AudioStreamPut(converter_, silence.data(), static_cast<int>(silence.size()));
        SDL_AudioStreamFlush(converter_);
        finished_ = true;
    }

    void Drain() {
        if (converter_ == nullptr) return;
        Finish();
        carry_.erase(carry_.begin(), carry_.begin() + static_cast<std::ptrdiff_t>(carried_));
        carried_ = 0;
        std::vector<std::int16_t> rest(4096);
        for (std::size_t got; (got = Take(rest)) > 0;)
            carry_.insert(carry_.end(), rest.begin(),
                          rest.begin() + static_cast<std::ptrdiff_t>(got));
        FreeConverter();
    }

    void FreeConverter() {
        if (converter_ != nullptr) SDL_FreeAudioStream(converter_);
        converter_ = nullptr;
    }

  public:
    // Decodes until the first samples are there; false when the file yields none. They are
    // kept and heard first.
    bool Prime() {
        std::vector<std::int16_t> first(512);
        const std::size_t got = Read(first);
        if (got == 0) return false;
        first.resize(got);
        carry_.erase(carry_.begin(), carry_.begin() + static_cast<std::ptrdiff_t>(carried_));
        carry_.insert(carry_.begin(), first.begin(), first.end());
        carried_ = 0;
        return true;
    }

  private:
    std::unique_ptr<Decoder> decoder_;
    const int rate_;
    std::vector<std::byte> block_;
    SDL_AudioStream* converter_ = nullptr;
    SampleFormat format_;
    std::vector<std::int16_t> carry_;  // converted already, heard before the converter's output
    std::size_t carried_ = 0;
    std::int64_t fed_ = 0;       // frames into the converter, at the clip's rate
    std::int64_t taken_ = 0;     // frames out of it, at the device's
    std::int64_t expected_ = 0;  // frames it is to give in all, once finished
    bool finished_ = false;
    bool ended_ = false;
};

}  // namespace

std::int64_t Id3v2Size(std::span<const unsigned char> head) {
    if (head.size() < 10 || head[0] != 'I' || head[1] != 'D' || head[2] != '3') return 0;
    std::int64_t size = 0;
    for (std::size_t i = 6; i < 10; ++i) {
        if ((head[i] & 0x80) != 0) return 0;  // not synchsafe: no tag
        size = size * 128 + head[i];
    }
    const bool footer = (head[5] & 0x10) != 0;
    return 10 + size + (footer ? 10 : 0);
}

bool IsContainerNotMpeg(std::span<const unsigned char> head) {
    const std::string_view bytes(reinterpret_cast<const char*>(head.data()), head.size());
    for (std::string_view magic : {"RIFF", "RIFX", "RF64", "FORM", "OggS", "fLaC", ".snd", "caff",
                                   "wvpk", "Creative Voice File"})
        if (bytes.starts_with(magic)) return true;
    return false;
}

namespace {

// Bytes already read, seen as the file they came from.
class BytesFile final : public os::RegularFile {
  public:
    explicit BytesFile(std::string_view bytes) : bytes_(bytes) {}
    std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }
    std::int64_t Seek(std::int64_t offset, From from) override {
        const std::int64_t base = from == From::Start ? 0 : from == From::Current ? at_ : Size();
        if (base + offset < 0) return -1;
        at_ = base + offset;
        return at_;
    }
    std::size_t Read(void* buffer, std::size_t size) override {
        if (at_ >= Size()) return 0;
        const std::size_t n = std::min(size, static_cast<std::size_t>(Size() - at_));
        std::memcpy(buffer, bytes_.data() + at_, n);
        at_ += static_cast<std::int64_t>(n);
        return n;
    }
    bool ReadFailed() const override { return false; }

  private:
    std::string_view bytes_;
    std::int64_t at_ = 0;
};

// `path` names the file in the log only.
std::unique_ptr<ClipStream> OpenClipFrom(std::unique_ptr<os::RegularFile> file,
                                         const std::string& path, int rate) {
    if (file->Size() <= 0) {
        QUELLON_LOG(Audio, "'" << path << "' is empty: not played");
        return nullptr;
    }
    // ID3v2 tags (a cover picture may make them megabytes) are stepped over, not read: what
    // follows them tells the format.
    unsigned char head[32] = {};
    std::size_t got = 0;
    std::int64_t start = 0;
    for (int tags = 0; tags < kMaxTags; ++tags) {
        if (file->Seek(start, os::RegularFile::From::Start) != start) return nullptr;
        got = file->Read(head, sizeof head);
        const std::int64_t tag = Id3v2Size({head, got});
        if (tag == 0) break;
        start += tag;
    }
    const bool container = IsContainerNotMpeg({head, got});
    // libsndfile steps over a tag before a container itself.
    if (file->Seek(container ? 0 : start, os::RegularFile::From::Start) < 0) return nullptr;
    auto decoder =
        container ? OpenSndfileDecoder(std::move(file)) : OpenMpegDecoder(std::move(file));
    if (decoder == nullptr) {
        QUELLON_LOG(Audio, "'" << path << "' is no clip that can be played");
        return nullptr;
    }
    auto clip = std::make_unique<ConvertedClip>(std::move(decoder), rate);
    if (!clip->Prime()) {
        QUELLON_LOG(Audio, "'" << path << "' yields no sound");
        return nullptr;
    }
    return clip;
}

}  // namespace

std::unique_ptr<ClipStream> OpenClip(const std::string& path, int rate) {
    auto file = os::OpenRegularFile(path);
    if (file == nullptr) {
        QUELLON_LOG(Audio, "no regular file to play at '" << path << "'");
        return nullptr;
    }
    return OpenClipFrom(std::move(file), path, rate);
}

bool HoldsSound(std::string_view bytes) {
    constexpr int kAnyRate = 48000;
    return OpenClipFrom(std::make_unique<BytesFile>(bytes), "(a file checked)", kAnyRate) !=
           nullptr;
}

}  // namespace quellon::audio
