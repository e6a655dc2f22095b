// One loudness for every file: the leveller's memory of what it measured, and what is heard.
#include <ebur128.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "os/tempdir.h"
#include "platform/audio/engine.h"
#include "platform/audio/leveller.h"
#include "support/tone_log.h"
#include "support/wait_until.h"

namespace quellon::audio {
namespace {

using namespace std::chrono_literals;
using quellon::testing::TempDir;
using quellon::testing::WaitUntil;
using quellon::testing::WriteWav;

constexpr int kRate = 44100;

// A mono sine at 1 kHz: as both channels, its loudness is that of its amplitude in dBFS.
std::string ToneAt(const TempDir& dir, const std::string& name, double lufs, double seconds = 3) {
    const std::string path = dir.File(name);
    // The amplitude is full scale times 10^(lufs/20): for -30 LUFS, 32768 × 0.0316 ≈ 1036.
    WriteWav(testing::PathOf(path), {{1000, seconds}}, kRate, 32768 * std::pow(10, lufs / 20));
    return path;
}

// Counts its measurements and finds every file at one loudness.
struct CountingMeter {
    // The counter is shared so that every meter handed out, and so every leveller started in one
    // test, adds to the one count the test reads.
    std::shared_ptr<std::atomic<int>> count = std::make_shared<std::atomic<int>>(0);
    // Every file is reported at these values, whatever its sound, so each measured file gets the
    // same factor.
    Loudness found{-30, -20};
    LoudnessMeter Meter() const {
        // The lambda copies the pointer and the loudness, so it stays usable after this
        // CountingMeter is gone.
        return [count = count, found = found](const std::string&) -> std::optional<Loudness> {
            ++*count;
            return found;
        };
    }
};

class Remembered : public ::testing::Test {
  protected:
    std::unique_ptr<Leveller> Start() {
        LevellerSettings settings;
        // The cache lives in a subfolder of its own, the one CacheFile points into, so a test can
        // spoil or delete just that file.
        settings.cacheFolder = (cache.path() / "quellon").string();
        // Files under this folder are never measured and keep a factor of 1, as the test on the
        // board's own clips shows.
        settings.ownFolders = {own.Text()};
        settings.measure = meter.Meter();
        auto leveller = std::make_unique<Leveller>(settings);
        // Settle is expected to report that the leveller's pending work finished within ten
        // seconds.
        EXPECT_TRUE(leveller->Settle(10s));
        return leveller;
    }
    // A run that measures the files before it ends.
    void Measure(const std::vector<std::string>& paths) {
        auto leveller = Start();
        // Look asks for a file to be measured; the Settle that follows waits until that is done.
        for (const std::string& path : paths) leveller->Look(path);
        EXPECT_TRUE(leveller->Settle(10s));
    }
    std::string CacheFile() const { return (cache.path() / "quellon" / "loudness.txt").string(); }

    TempDir cache, files, own;
    CountingMeter meter;
    // This is 12 dB, about 3.981: the gain that lifts a file the meter reports at -30 up to -18.
    const double level = std::pow(10, 12 / 20.0);  // -30 LUFS brought to -18
};

TEST_F(Remembered, EachFileIsMeasuredOnceAcrossRuns) {
    const std::string clip = ToneAt(files, "mine.wav", -30, 0.1);
    auto leveller = Start();
    // FactorFor does not wait for a measurement: it answers 1 at once, yet the file is measured
    // afterwards, as the next check shows.
    EXPECT_EQ(leveller->FactorFor(clip), 1);  // not measured yet: as it is, without waiting
    ASSERT_TRUE(leveller->Settle(10s));
    EXPECT_NEAR(leveller->FactorFor(clip), level, 1e-9);
    // A Look at a file already measured adds no measurement: the count stays at 1.
    leveller->Look(clip);
    ASSERT_TRUE(leveller->Settle(10s));
    EXPECT_EQ(*meter.count, 1);

    // The new leveller reads the cache written by the last one, so it knows the factor at once and
    // measures nothing.
    leveller = Start();  // the next run
    EXPECT_NEAR(leveller->FactorFor(clip), level, 1e-9);
    ASSERT_TRUE(leveller->Settle(10s));
    EXPECT_EQ(*meter.count, 1);
}

TEST_F(Remembered, AChangedFileOrAGarbledCacheIsMeasuredAgain) {
    const std::string clip = ToneAt(files, "mine.wav", -30, 0.1);
    const std::string song = ToneAt(files, "song.wav", -30, 0.1);
    Measure({clip, song});
    struct Case {
        const char* what;
        std::function<void()> spoil;
        int measured;  // files measured again at the next run
    };
    // Each case spoils something and gives the number of the two files that must be measured
    // again.
    const Case cases[] = {
        {"nothing changed", [] {}, 0},
        {"a file written anew", [&] { ToneAt(files, "mine.wav", -30, 0.2); }, 1},
        {"the cache garbled",
         [&] { std::ofstream(CacheFile(), std::ios::binary) << "\x01\x02garbage\n\n\t\t"; }, 2},
        {"the cache cut short",
         [&] {
             const std::string whole = cache.Read("quellon/loudness.txt");
             // Dropping the last 12 bytes loses one entry and keeps the other, so one file is
             // measured.
             std::ofstream(CacheFile(), std::ios::binary) << whole.substr(0, whole.size() - 12);
         },
         1},
        {"the cache no file but a folder",
         [&] {
             std::filesystem::remove(CacheFile());
             std::filesystem::create_directory(CacheFile());
         },
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.spoil();
        *meter.count = 0;
        auto leveller = Start();
        leveller->Look(clip);
        leveller->Look(song);
        ASSERT_TRUE(leveller->Settle(10s));
        EXPECT_EQ(*meter.count, c.measured);
        EXPECT_NEAR(leveller->FactorFor(clip), level, 1e-9);
        // remove_all also clears the folder left by the last case, which remove alone would not.
        std::filesystem::remove_all(CacheFile());
        Measure({clip, song});  // the cache as it was before the next case
    }
}

TEST_F(Remembered, TheBoardsOwnClipsAreNeverMeasured) {
    // A file in the board's own folder is never measured, whatever its name or content; a missing
    // file also gets a factor of 1.
    const std::string clip = ToneAt(own, "欢呼掌声.mp3", -30, 0.1);
    auto leveller = Start();
    EXPECT_EQ(leveller->FactorFor(clip), 1);
    leveller->Look(clip);
    ASSERT_TRUE(leveller->Settle(10s));
    EXPECT_EQ(*meter.count, 0);
    EXPECT_EQ(leveller->FactorFor(files.File("missing.wav")), 1);
}

// Keeps what was mixed, both channels, while asked to.
class Capture : public PostMixTap {
  public:
    // The audio thread calls this with interleaved stereo while the test thread reads, hence the
    // lock.
    void OnMixed(std::span<const std::int16_t> samples) override {
        std::lock_guard lock(mutex_);
        samples_.insert(samples_.end(), samples.begin(), samples.end());
    }
    void Reset() {
        std::lock_guard lock(mutex_);
        samples_.clear();
    }
    std::size_t Frames() {
        std::lock_guard lock(mutex_);
        return samples_.size() / 2;
    }
    // The integrated loudness of what was kept.
    double Lufs() {
        std::lock_guard lock(mutex_);
        // The meter runs in integrated mode over two channels at the test's sample rate, so the
        // result is comparable to the LUFS values the tones were written at.
        ebur128_state* meter = ebur128_init(2, kRate, EBUR128_MODE_I);
        ebur128_add_frames_short(meter, samples_.data(), samples_.size() / 2);
        double lufs = 0;
        ebur128_loudness_global(meter, &lufs);
        ebur128_destroy(&meter);
        return lufs;
    }

  private:
    std::mutex mutex_;
    std::vector<std::int16_t> samples_;
};

class Heard : public ::testing::Test {
  protected:
    void SetUp() override {
        LevellerSettings levelling;
        levelling.cacheFolder = cache.Text();
        leveller = std::make_shared<Leveller>(levelling);
        DeviceSettings device;
        // The tap is a plain pointer: capture is declared before audio, so the engine is destroyed
        // first and never feeds a dead tap.
        device.tap = &capture;
        VoiceSettings voices;
        voices.leveller = leveller;
        audio = std::make_unique<AudioEngine>(device, voices);
        ASSERT_TRUE(audio->HasDevice());
    }
    void TearDown() override {
        // SDL's audio is one per process: this device is gone before the next test's starts.
        const auto device = audio->WatchDevice();
        audio.reset();
        EXPECT_TRUE(WaitUntil([&] { return device.expired(); }, 30s));
    }
    // The loudness of most of a second of the clip, once its start has gone by.
    double LoudnessOf(bool direct, const std::string& clip) {
        if (direct) {
            audio->PlayDirect(clip);
            // The state call makes the test wait until the play has been carried out, so the
            // capture below starts with this clip already sounding.
            audio->DirectState();
        } else {
            audio->Open(clip);
            audio->Play();
            audio->state();
        }
        capture.Reset();
        // The first fifth of a second (8820 frames) is thrown away, so the clip's start is not
        // measured.
        EXPECT_TRUE(WaitUntil([&] { return capture.Frames() >= kRate / 5; }, 10s));
        capture.Reset();
        // What is measured is the next 35280 frames, four fifths of a second.
        EXPECT_TRUE(WaitUntil([&] { return capture.Frames() >= kRate * 4 / 5; }, 20s));
        const double lufs = capture.Lufs();
        audio->Pause();
        audio->PlayDirect(clips.File("missing.wav"));  // silences the direct voice
        return lufs;
    }

    TempDir cache, clips;
    Capture capture;  // outlives the engine
    std::shared_ptr<Leveller> leveller;
    std::unique_ptr<AudioEngine> audio;
};

TEST_F(Heard, EveryFileAtTheBoardsLoudnessOnceMeasuredAndAtItsOwnWithLevellingOff) {
    // One level below the target and one above, so the leveller must both raise and lower the
    // sound.
    for (const double own : {-30.0, -6.0}) {
        for (const bool direct : {false, true}) {
            SCOPED_TRACE(::testing::Message() << own << " LUFS, direct: " << direct);
            const std::string clip =
                ToneAt(clips, std::to_string(int(own)) + (direct ? "d" : "m") + ".wav", own);
            leveller->SetOn(true);
            EXPECT_NEAR(LoudnessOf(direct, clip), own, 1);  // its first play: as it is
            // The first play has the file measured; Settle waits for that measurement, so the next
            // play is levelled.
            ASSERT_TRUE(leveller->Settle(30s));
            EXPECT_NEAR(LoudnessOf(direct, clip), kLevelTargetLufs, 1);
            leveller->SetOn(false);
            // With levelling off, the clip sounds at its own loudness again although its
            // measurement is kept.
            EXPECT_NEAR(LoudnessOf(direct, clip), own, 1);
        }
    }
}

}  // namespace
}  // namespace quellon::audio
