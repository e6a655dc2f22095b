// Everything but MPEG audio through libsndfile, which tells the format by the file's content and
// decodes a block at a time; it reads through the program's own handle on a regular file.
#include <sndfile.h>

#include <cstdio>

#include "platform/audio/decoder.h"
#include "platform/os/log.h"

namespace quellon::audio {
namespace {

os::RegularFile& FileOf(void* user) { return *static_cast<os::RegularFile*>(user); }

SF_VIRTUAL_IO ReaderIo() {
    SF_VIRTUAL_IO io{};
    io.get_filelen = [](void* user) -> sf_count_t { return FileOf(user).Size(); };
    io.seek = [](sf_count_t offset, int whence, void* user) -> sf_count_t {
        using From = os::RegularFile::From;
        return FileOf(user).Seek(offset, whence == SEEK_SET   ? From::Start
                                         : whence == SEEK_CUR ? From::Current
                                                              : From::End);
    };
    io.read = [](void* buffer, sf_count_t count, void* user) -> sf_count_t {
        if (count <= 0) return 0;
        return static_cast<sf_count_t>(FileOf(user).Read(buffer, static_cast<std::size_t>(count)));
    };
    io.write = [](const void*, sf_count_t, void*) -> sf_count_t { return 0; };
    io.tell = [](void* user) -> sf_count_t {
        return FileOf(user).Seek(0, os::RegularFile::From::Current);
    };
    return io;
}

class SndfileDecoder final : public Decoder {
  public:
    SndfileDecoder(std::unique_ptr<os::RegularFile> file, SNDFILE* sound, const SF_INFO& info)
        : file_(std::move(file)),
          sound_(sound),
          format_{SampleType::Float32, info.channels, info.samplerate} {}
    ~SndfileDecoder() override { sf_close(sound_); }
    SndfileDecoder(const SndfileDecoder&) = delete;
    SndfileDecoder& operator=(const SndfileDecoder&) = delete;

    std::size_t Read(std::span<std::byte> out) override {
        const auto frames = static_cast<sf_count_t>(out.size() / format_.FrameBytes());
        if (frames <= 0) return 0;
        const sf_count_t got = sf_readf_float(sound_, reinterpret_cast<float*>(out.data()), frames);
        return got > 0 ? static_cast<std::size_t>(got) * format_.FrameBytes() : 0;
    }

    SampleFormat format() const override { return format_; }

  private:
    std::unique_ptr<os::RegularFile> file_;  // read by sound_: goes after it
    SNDFILE* sound_;
    SampleFormat format_;
};

}  // namespace

std::unique_ptr<Decoder> OpenSndfileDecoder(std::unique_ptr<os::RegularFile> file) {
    SF_VIRTUAL_IO io = ReaderIo();
    SF_INFO info{};
    SNDFILE* sound = sf_open_virtual(&io, SFM_READ, &info, file.get());
    if (sound == nullptr) {
        QUELLON_LOG(Audio, "not a sound file libsndfile reads: " << sf_strerror(nullptr));
        return nullptr;
    }
    // Integer samples are read as floats in -1 .. 1; float files that go past full scale are
    // clipped, not wrapped.
    sf_command(sound, SFC_SET_NORM_FLOAT, nullptr, SF_TRUE);
    return std::make_unique<SndfileDecoder>(std::move(file), sound, info);
}

}  // namespace quellon::audio
