// The real SDL player on SDL's dummy driver, heard through the post-mix tap.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/audio/sdl_player.h"

namespace quellon::audio {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

void SetEnv(const char* name, const char* value, bool overwrite) {
#ifdef _WIN32
    if (overwrite || std::getenv(name) == nullptr) _putenv_s(name, value);
#else
    setenv(name, value, overwrite ? 1 : 0);
#endif
}

std::string Fixture(const char* name) { return std::string(QUELLON_TEST_DATA) + "/audio/" + name; }

// Loudness and pitch of what the mixer produced since the last Reset.
class Meter : public PostMixTap {
  public:
    void OnMixed(std::span<const std::int16_t> samples) override {
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
            const int left = samples[i];
            peak_ = std::max(peak_, std::abs(left));
            if ((left >= 0) != (last_ >= 0)) ++crossings_;
            last_ = left;
            ++frames_;
        }
    }
    void Reset() {
        std::lock_guard lock(mutex_);
        peak_ = crossings_ = 0;
        frames_ = 0;
    }
    int Peak() {
        std::lock_guard lock(mutex_);
        return peak_;
    }
    // Half the sign changes per second.
    double Pitch() {
        std::lock_guard lock(mutex_);
        return frames_ == 0 ? 0 : crossings_ / 2.0 / (frames_ / 44100.0);
    }
    long Frames() {
        std::lock_guard lock(mutex_);
        return frames_;
    }

  private:
    std::mutex mutex_;
    int peak_ = 0, last_ = 0;
    long crossings_ = 0, frames_ = 0;
};

// A 16-bit mono WAV of sine tones one after the other: {frequency, seconds}.
void WriteWav(const fs::path& path, std::initializer_list<std::pair<double, double>> tones,
              int rate = 22050) {
    std::vector<std::int16_t> samples;
    for (const auto& [frequency, seconds] : tones)
        for (int i = 0; i < static_cast<int>(seconds * rate); ++i)
            samples.push_back(static_cast<std::int16_t>(
                20000 * std::sin(2 * 3.14159265358979 * frequency * i / rate)));
    const auto le = [](std::ofstream& out, std::uint32_t value, int bytes) {
        for (int b = 0; b < bytes; ++b) out.put(static_cast<char>((value >> (8 * b)) & 0xff));
    };
    const auto data = static_cast<std::uint32_t>(samples.size() * 2);
    std::ofstream out(path, std::ios::binary);
    out << "RIFF";
    le(out, 36 + data, 4);
    out << "WAVEfmt ";
    le(out, 16, 4), le(out, 1, 2), le(out, 1, 2), le(out, rate, 4), le(out, rate * 2, 4);
    le(out, 2, 2), le(out, 16, 2);
    out << "data";
    le(out, data, 4);
    out.write(reinterpret_cast<const char*>(samples.data()), data);
}

constexpr int kLoud = 3000;
constexpr int kSilent = 8;

class Player : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { SetEnv("SDL_AUDIODRIVER", "dummy", false); }
    void SetUp() override { Start({}); }
    void Start(DeviceSettings settings) {
        audio.reset();  // the mixer is one per process: the old player goes first
        audio = std::make_unique<SdlAudio>(settings);
        ASSERT_TRUE(audio->HasDevice());
        audio->SetPostMixTap(&meter);
    }
    void TearDown() override {
        if (audio) audio->SetPostMixTap(nullptr);
    }
    // What the mixer makes over the next stretch of time.
    void Listen(std::chrono::milliseconds span = 200ms) {
        // Every call made so far has been carried out, and the periods mixed before that have
        // gone by: what is heard next is what the calls asked for.
        audio->state();
        meter.Reset();
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (meter.Frames() < 2 * audio->settings().frames &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
        meter.Reset();
        const auto until = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < until || meter.Frames() < 2048)
            std::this_thread::sleep_for(5ms);
    }

    Meter meter;
    std::unique_ptr<SdlAudio> audio;
};

TEST_F(Player, OpenThenPlaySoundsTheFile) {
    audio->Open(Fixture("tone440.mp3"));
    EXPECT_EQ(audio->state(), State::Ready);
    audio->Play(-1);
    Listen(150ms);
    EXPECT_GT(meter.Peak(), kLoud);
    EXPECT_NEAR(meter.Pitch(), 440, 40);
}

TEST_F(Player, PauseSilencesAndPlayResumes) {
    audio->Open(Fixture("long880.mp3"));
    audio->Play(-1);
    audio->Pause();
    EXPECT_EQ(audio->state(), State::Paused);
    Listen();
    EXPECT_LE(meter.Peak(), kSilent);
    audio->Play(-1);
    Listen();
    EXPECT_GT(meter.Peak(), kLoud);
    EXPECT_NEAR(meter.Pitch(), 880, 60);
}

TEST_F(Player, VolumeZeroIsSilentAndHoldsAcrossOpen) {
    audio->SetVolume(-1, -1);
    audio->Open(Fixture("long880.mp3"));
    audio->Play(-1);
    Listen();
    EXPECT_LE(meter.Peak(), kSilent);
    audio->SetVolume(0, 0);
    Listen();
    EXPECT_LE(meter.Peak(), kSilent);
    audio->SetVolume(99, 99);
    Listen();
    EXPECT_GT(meter.Peak(), kLoud);
}

TEST_F(Player, ANewClipCutsOffTheOneBeforeForGood) {
    audio->Open(Fixture("long880.mp3"));
    audio->Play(-1);
    Listen(100ms);
    audio->Open(Fixture("tone1760.mp3"));
    audio->Play(-1);
    Listen(150ms);
    EXPECT_NEAR(meter.Pitch(), 1760, 100);
    std::this_thread::sleep_for(700ms);  // the short clip has ended
    EXPECT_EQ(audio->state(), State::Finished);
    Listen();
    EXPECT_LE(meter.Peak(), kSilent) << "the cut-off clip must not come back";
}

TEST_F(Player, FinishedMediaPlaysAgainFromItsStart) {
    audio->Open(Fixture("tone440.mp3"));
    audio->Play(-1);
    std::this_thread::sleep_for(900ms);
    ASSERT_EQ(audio->state(), State::Finished);
    audio->Play(-1);
    Listen(150ms);
    EXPECT_GT(meter.Peak(), kLoud);
}

TEST_F(Player, DirectVoiceIgnoresPauseAndVolume) {
    audio->Open(Fixture("tone1760.mp3"));
    audio->SetVolume(-1, -1);
    audio->PlayMp3(1, Fixture("long880.mp3"));
    audio->Play(-1);
    audio->Pause();
    // The clip is decoded on its own thread, which a loaded machine may start late.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!audio->DirectVoiceSounding() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(audio->DirectVoiceSounding());
    Listen();
    EXPECT_GT(meter.Peak(), kLoud);
    EXPECT_NEAR(meter.Pitch(), 880, 60);
}

TEST_F(Player, TheDirectVoiceStartsOverAndPlaysOtherContainers) {
    const fs::path wav = fs::temp_directory_path() / "quellon-direct-wave.mp3";
    WriteWav(wav, {{660, 1.5}});
    const struct {
        std::vector<std::string> clicks;
        double pitch;
    } cases[] = {
        {{Fixture("long880.mp3"), Fixture("tone1760.mp3")}, 1760},  // a new clip cuts the last
        {{Fixture("tone440.mp3"), Fixture("tone440.mp3")}, 440},    // the same one starts over
        {{wav.string()}, 660},  // a WAV under an .mp3 name plays too
    };
    for (const auto& c : cases) {
        for (const auto& clip : c.clicks) audio->PlayMp3(1, clip);
        std::this_thread::sleep_for(100ms);  // the clip before has had time to be cut off
        Listen(150ms);
        EXPECT_GT(meter.Peak(), kLoud) << c.clicks.back();
        EXPECT_NEAR(meter.Pitch(), c.pitch, c.pitch / 15) << c.clicks.back();
    }
    std::error_code ignored;
    fs::remove(wav, ignored);
}

// With nothing sounding the device is closed; whatever sounds next opens it again and sounds as
// it would have: paused media from where it was paused.
TEST_F(Player, AnIdleDeviceClosesAndTheNextSoundOpensIt) {
    const fs::path song = fs::temp_directory_path() / "quellon-idle-song.wav";
    WriteWav(song, {{440, 0.3}, {880, 4}});
    const auto closed = [this] {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (audio->DeviceOpen() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        return !audio->DeviceOpen();
    };
    const struct {
        const char* what;
        std::function<void(SdlAudio&)> before, after;
        double pitch;
    } cases[] = {
        {"paused song resumes where it was",
         [&](SdlAudio& a) {
             a.Open(song.string());
             a.Play(-1);
             // The mixer seeks a WAV to the whole second before the position asked for.
             std::this_thread::sleep_for(1300ms);
             a.Pause();
         },
         [](SdlAudio& a) { a.Play(-1); }, 880},
        {"finished clip plays again from its start",
         [](SdlAudio& a) {
             a.Open(Fixture("tone440.mp3"));
             a.Play(-1);
         },
         [](SdlAudio& a) { a.Play(-1); }, 440},
        {"a new clip", [](SdlAudio&) {},
         [](SdlAudio& a) {
             a.Open(Fixture("tone1760.mp3"));
             a.Play(-1);
         },
         1760},
        {"the direct voice", [](SdlAudio&) {},
         [](SdlAudio& a) { a.PlayMp3(1, Fixture("long880.mp3")); }, 880},
    };
    for (const auto& c : cases) {
        Start({.closeWhenIdle = 300ms});
        c.before(*audio);
        ASSERT_TRUE(closed()) << c.what;
        c.after(*audio);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!audio->DeviceOpen() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);  // the direct voice opens it on its own thread
        EXPECT_TRUE(audio->DeviceOpen()) << c.what;
        Listen(150ms);
        EXPECT_GT(meter.Peak(), kLoud) << c.what;
        EXPECT_NEAR(meter.Pitch(), c.pitch, c.pitch / 15) << c.what;
    }
    // Once the direct voice that opened it is silent again, it closes again.
    ASSERT_TRUE(closed());
    audio->PlayMp3(1, Fixture("tone440.mp3"));
    const auto reopened = std::chrono::steady_clock::now() + 10s;
    while (!audio->DeviceOpen() && std::chrono::steady_clock::now() < reopened)
        std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(audio->DeviceOpen());
    EXPECT_TRUE(closed()) << "reopened by the direct voice";
    // Nothing to sound: a pause or a play of nothing leaves it closed.
    audio->Pause();
    ASSERT_TRUE(closed());
    audio->Pause();
    audio->SetVolume(50, 50);
    EXPECT_FALSE(audio->DeviceOpen());
    audio.reset();
    std::error_code ignored;
    fs::remove(song, ignored);
}

TEST_F(Player, NothingOpenedOrUnplayableFilesStaySilent) {
    const fs::path dir = fs::temp_directory_path() / "quellon-player-test";
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    fs::create_directories(dir / "dir.mp3");
    std::ofstream(dir / "empty.mp3").close();
    std::ofstream(dir / "text.mp3") << "not a sound at all\n";
    {
        // Larger than a clip may be: the direct voice leaves it alone.
        std::ofstream huge(dir / "huge.mp3", std::ios::binary);
        huge.seekp(SdlAudio::kMaxDirectClipBytes + 1);
        huge.put('\0');
    }
    {
        std::ifstream in(Fixture("tone440.mp3"), std::ios::binary);
        std::string head(300, '\0');
        in.read(head.data(), 300);
        std::ofstream(dir / "truncated.mp3", std::ios::binary) << head;
    }
#ifndef _WIN32
    // Opening these would wait for a writer, or read without end: they are no clips.
    mkfifo((dir / "fifo.mp3").c_str(), 0666);
    fs::create_symlink("/dev/zero", dir / "zero.mp3");
#endif
    audio->Play(-1);
    audio->Pause();
    EXPECT_EQ(audio->state(), State::Empty);
    for (const char* name : {"missing.mp3", "empty.mp3", "text.mp3", "dir.mp3", "huge.mp3"
#ifndef _WIN32
                             ,
                             "fifo.mp3", "zero.mp3"
#endif
         }) {
        audio->Open((dir / name).string());
        EXPECT_EQ(audio->state(), State::Error) << name;
        audio->Play(-1);
        audio->PlayMp3(1, (dir / name).string());
        Listen(60ms);
        EXPECT_LE(meter.Peak(), kSilent) << name;
    }
    // A cut-off file may sound for the frames it has; it must only not hang or crash.
    audio->Open((dir / "truncated.mp3").string());
    audio->Play(-1);
    audio->PlayMp3(1, (dir / "truncated.mp3").string());
    Listen(60ms);
    audio->Open(Fixture("tone440.mp3"));  // Windows deletes no file that is still open
    fs::remove_all(dir, ignored);
}

TEST_F(Player, AThousandRapidClicksLeaveItWorking) {
    const std::string clips[] = {Fixture("tone440.mp3"), Fixture("tone1760.mp3"),
                                 Fixture("long880.mp3")};
    for (int i = 0; i < 1000; ++i) {
        audio->Open(clips[i % 3]);
        audio->Play(-1);
        if (i % 10 == 0) audio->PlayMp3(1, clips[(i / 10) % 3]);
        if (i % 7 == 0) audio->Pause();
    }
    audio->Open(Fixture("long880.mp3"));
    audio->Play(-1);
    Listen();
    EXPECT_GT(meter.Peak(), kLoud);
}

TEST(PlayerVolume, SliderScaleToMixerScale) {
    // Evenly in decibels: each step of the slider is heard as the same change in loudness.
    const struct {
        int value, mixer;
    } cases[] = {{-1, 0}, {0, 0}, {1, 1}, {50, 11}, {75, 39}, {90, 82}, {99, 128}, {150, 128}};
    for (const auto& c : cases) EXPECT_EQ(SdlAudio::MixerVolume(c.value), c.mixer) << c.value;
    for (int v = 1; v < 99; ++v)
        EXPECT_LE(SdlAudio::MixerVolume(v), SdlAudio::MixerVolume(v + 1)) << v;
}

// The loudness heard at a few slider positions, against full: half way is about -21 dB, three
// quarters about -10 dB (a linear slider gives -6 dB and -2.5 dB there).
TEST_F(Player, TheSliderTapersInDecibels) {
    audio->Open(Fixture("long880.mp3"));
    audio->Play(-1);
    Listen();
    const double full = meter.Peak();
    ASSERT_GT(full, kLoud);
    const struct {
        int value;
        double decibels;
    } cases[] = {{75, -10.3}, {50, -21.1}, {25, -31.8}};
    for (const auto& c : cases) {
        audio->SetVolume(c.value, c.value);
        Listen();
        EXPECT_NEAR(20 * std::log10(meter.Peak() / full), c.decibels, 1.5) << c.value;
    }
    audio->SetVolume(0, 0);
    Listen();
    EXPECT_LE(meter.Peak(), kSilent);
}

TEST(PlayerWithoutDevice, EveryOperationIsSilentAndSafe) {
    SetEnv("SDL_AUDIODRIVER", "no-such-driver", true);
    SdlAudio audio;
    EXPECT_FALSE(audio.HasDevice());  // the player's own thread has read the driver's name
    SetEnv("SDL_AUDIODRIVER", "dummy", true);
    audio.Open(Fixture("tone440.mp3"));
    audio.Play(-1);
    audio.Pause();
    audio.SetVolume(50, 50);
    audio.PlayMp3(1, Fixture("tone440.mp3"));
    EXPECT_EQ(audio.state(), State::Empty);
}

}  // namespace
}  // namespace quellon::audio
