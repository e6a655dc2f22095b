// The real audio engine on SDL's dummy driver, heard through the post-mix tap.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <process.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "platform/audio/clip.h"
#include "platform/audio/engine.h"
#include "tone_log.h"
#include "wait_until.h"

namespace quellon::audio {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using quellon::testing::WaitUntil;
namespace fs = std::filesystem;

constexpr int kRate = 44100;
constexpr int kLoud = 3000;
constexpr int kSilent = 8;

void SetEnv(const char* name, const char* value, bool overwrite) {
#ifdef _WIN32
    if (overwrite || std::getenv(name) == nullptr) _putenv_s(name, value);
#else
    setenv(name, value, overwrite ? 1 : 0);
#endif
}

// A file or folder of this test process's own: the whole test binary and its single tests may
// run side by side (ctest -j).
fs::path Scratch(const std::string& name) {
#ifdef _WIN32
    const auto process = static_cast<long>(_getpid());
#else
    const auto process = static_cast<long>(getpid());
#endif
    return fs::temp_directory_path() / (std::to_string(process) + "-" + name);
}

std::string Fixture(const char* name) { return std::string(QUELLON_TEST_DATA) + "/audio/" + name; }

// Near-silent runs longer than this are gaps, not a sine's crossings of zero: the audio thread
// had nothing to play (a clip that stopped, or a machine too loaded to keep up).
constexpr long kGapFrames = 64;

// What a stretch of sound was: where it was loud, its pitch, its gaps.
struct Heard {
    long first = -1, last = -1;  // frames of the first and last loud sample
    int peak = 0;
    long sounding = 0;    // frames between first and last that are not in a gap
    double pitch = 0;     // half the sign changes a second of sounding
    long longestGap = 0;  // the longest run of near-silent frames between first and last

    // How long it sounded: a gap (a loaded machine's included) does not count.
    double Seconds() const { return sounding / double(kRate); }
};

// Over the frames [from, to) of `left`.
Heard Analyse(const std::vector<std::int16_t>& left, long from = 0, long to = -1) {
    if (to < 0 || to > static_cast<long>(left.size())) to = static_cast<long>(left.size());
    Heard h;
    for (long i = std::max(from, 0L); i < to; ++i) {
        const int v = std::abs(int(left[i]));
        h.peak = std::max(h.peak, v);
        if (v > kLoud) {
            if (h.first < 0) h.first = i;
            h.last = i;
        }
    }
    if (h.first < 0) return h;
    long crossings = 0, gap = 0, gaps = 0;
    for (long i = h.first + 1; i <= h.last; ++i) {
        if ((left[i] >= 0) != (left[i - 1] >= 0)) ++crossings;
        gap = std::abs(int(left[i])) < 200 ? gap + 1 : 0;
        if (gap == kGapFrames + 1) gaps += gap;
        if (gap > kGapFrames + 1) ++gaps;
        h.longestGap = std::max(h.longestGap, gap);
    }
    h.sounding = h.last - h.first - gaps;
    if (h.sounding > 0) h.pitch = crossings / 2.0 / h.Seconds();
    return h;
}

// Records the left channel of everything mixed since the last Reset, and when it was last loud.
class Recorder : public PostMixTap {
  public:
    // The audio thread's next period is held this long: a sound server that stalls.
    std::atomic<int> stallMs{0};

    void OnMixed(std::span<const std::int16_t> samples) override {
        if (const int ms = stallMs.exchange(0))
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        std::lock_guard lock(mutex_);
        bool loud = false;
        for (std::size_t i = 0; i + 1 < samples.size(); i += 2) {
            if (std::abs(int(samples[i])) > kLoud) lastLoudFrame_ = frames_ + long(i / 2);
            if (left_.size() < kMaxFrames) left_.push_back(samples[i]);
            loud = loud || std::abs(int(samples[i])) > kSilent;
        }
        frames_ += static_cast<long>(samples.size() / 2);
        if (loud) lastLoud_ = Clock::now();
    }
    void Reset() {
        std::lock_guard lock(mutex_);
        left_.clear();
        frames_ = 0;
        lastLoudFrame_ = -1;
    }
    long Frames() {
        std::lock_guard lock(mutex_);
        return frames_;
    }
    Heard Analysis(long from = 0, long to = -1) {
        std::lock_guard lock(mutex_);
        return Analyse(left_, from, to);
    }
    Clock::time_point LastLoud() {
        std::lock_guard lock(mutex_);
        return lastLoud_;
    }
    // Waits until something loud was heard and then the last `quiet` frames were silent.
    bool WaitForEnd(long quiet = kRate / 5) {
        return WaitUntil(
            [&] {
                std::lock_guard lock(mutex_);
                return lastLoudFrame_ >= 0 && frames_ - lastLoudFrame_ > quiet;
            },
            30s, 10ms);
    }

  private:
    static constexpr std::size_t kMaxFrames = kRate * 30;
    std::mutex mutex_;
    std::vector<std::int16_t> left_;
    long frames_ = 0;
    long lastLoudFrame_ = -1;
    Clock::time_point lastLoud_;
};

using quellon::testing::WriteWav;

DeviceSettings ClosingAfter(std::chrono::milliseconds idle) {
    DeviceSettings settings;
    settings.timings.closeWhenIdle = idle;
    return settings;
}

class Player : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { SetEnv("SDL_AUDIODRIVER", "dummy", false); }
    void SetUp() override { Start({}); }
    void TearDown() override { Stop(); }
    // SDL's audio is one per process: an engine's device thread, which may outlive the engine
    // for a moment, is gone before the next engine starts.
    void Stop() {
        if (!audio) return;
        const auto device = audio->WatchDevice();
        audio.reset();
        EXPECT_TRUE(WaitFor([&] { return device.expired(); }, 30s));
    }
    void Start(DeviceSettings settings) {
        Stop();
        settings.tap = &recorder;
        audio = std::make_unique<AudioEngine>(std::move(settings));
        ASSERT_TRUE(audio->HasDevice());
    }
    // What is mixed over the next stretch of time, once every call made so far has been carried
    // out and the periods mixed before that have gone by.
    Heard Listen(std::chrono::milliseconds span = 200ms) {
        audio->state();
        recorder.Reset();
        WaitUntil([&] { return recorder.Frames() >= 2 * audio->settings().frames; }, 10s, 1ms);
        recorder.Reset();
        const auto until = Clock::now() + span;
        while (Clock::now() < until || recorder.Frames() < 2048) std::this_thread::sleep_for(5ms);
        return recorder.Analysis();
    }
    // Until the device has mixed `frames` since the recorder's last Reset: a loaded machine's
    // slowness is not taken for a fault of the player's.
    bool WaitForFrames(long frames) {
        return WaitFor([&] { return recorder.Frames() >= frames; }, 30s);
    }
    bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = 10s) {
        return WaitUntil(done, limit);
    }

    Recorder recorder;  // outlives the engine that feeds it
    std::unique_ptr<AudioEngine> audio;
};

TEST_F(Player, OpenThenPlaySoundsTheFile) {
    audio->Open(Fixture("tone440.mp3"));
    EXPECT_EQ(audio->state(), State::Ready);
    audio->Play();
    const Heard h = Listen(150ms);
    EXPECT_GT(h.peak, kLoud);
    EXPECT_NEAR(h.pitch, 440, 40);
}

TEST_F(Player, PauseSilencesAndPlayResumes) {
    audio->Open(Fixture("long880.mp3"));
    audio->Play();
    audio->Pause();
    EXPECT_EQ(audio->state(), State::Paused);
    EXPECT_LE(Listen().peak, kSilent);
    audio->Play();
    const Heard h = Listen();
    EXPECT_GT(h.peak, kLoud);
    EXPECT_NEAR(h.pitch, 880, 60);
}

TEST_F(Player, VolumeZeroIsSilentAndHoldsAcrossOpen) {
    audio->SetVolume(-1, -1);
    audio->Open(Fixture("long880.mp3"));
    audio->Play();
    EXPECT_LE(Listen().peak, kSilent);
    audio->SetVolume(0, 0);
    EXPECT_LE(Listen().peak, kSilent);
    audio->SetVolume(99, 99);
    EXPECT_GT(Listen().peak, kLoud);
}

// However fast the slider moves, where it stops is what is heard.
TEST_F(Player, TheLastVolumeSetIsTheOneHeard) {
    audio->Open(Fixture("long880.mp3"));
    audio->Play();
    std::mt19937 random(7);
    for (const int last : {0, 99, -1, 99}) {
        for (int i = 0; i < 2000; ++i) audio->SetVolume(int(random() % 101) - 1, 0);
        audio->SetVolume(last, last);
        const int peak = Listen(100ms).peak;
        if (last <= 0)
            EXPECT_LE(peak, kSilent) << last;
        else
            EXPECT_GT(peak, kLoud) << last;
    }
}

TEST_F(Player, ANewClipCutsOffTheOneBeforeForGood) {
    audio->Open(Fixture("long880.mp3"));
    audio->Play();
    Listen(100ms);
    audio->Open(Fixture("tone1760.mp3"));
    audio->Play();
    EXPECT_NEAR(Listen(150ms).pitch, 1760, 100);
    EXPECT_TRUE(WaitFor([&] { return audio->state() == State::Finished; }));
    EXPECT_LE(Listen().peak, kSilent) << "the cut-off clip must not come back";
}

TEST_F(Player, FinishedMediaPlaysAgainFromItsStart) {
    audio->Open(Fixture("tone440.mp3"));
    audio->Play();
    ASSERT_TRUE(WaitFor([&] { return audio->state() == State::Finished; }));
    audio->Play();
    EXPECT_GT(Listen(150ms).peak, kLoud);
}

TEST_F(Player, DirectVoiceIgnoresPauseAndVolume) {
    audio->Open(Fixture("tone1760.mp3"));
    audio->SetVolume(-1, -1);
    audio->PlayDirect(Fixture("long880.mp3"));
    audio->Play();
    audio->Pause();
    // Sounding means its samples were mixed: a loaded machine may take a while to get there.
    ASSERT_TRUE(WaitFor([&] { return audio->DirectVoiceSounding(); }));
    const Heard h = Listen();
    EXPECT_GT(h.peak, kLoud);
    EXPECT_NEAR(h.pitch, 880, 60);
}

TEST_F(Player, TheDirectVoiceStartsOverAndPlaysOtherContainers) {
    const fs::path wav = Scratch("quellon-direct-wave.mp3");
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
        for (const auto& clip : c.clicks) audio->PlayDirect(clip);
        audio->DirectState();  // the last click is carried out: the clip before is cut off
        const Heard h = Listen(150ms);
        EXPECT_GT(h.peak, kLoud) << c.clicks.back();
        EXPECT_NEAR(h.pitch, c.pitch, c.pitch / 15) << c.clicks.back();
    }
    std::error_code ignored;
    fs::remove(wav, ignored);
}

// The frames before a clip's first audible sample, as the opener gives them (an MPEG stream
// may start with a quiet frame of its own).
long LeadIn(const std::string& path) {
    auto clip = OpenClip(path, kRate);
    std::vector<std::int16_t> samples(2048);
    long frames = 0;
    for (std::size_t got; clip != nullptr && (got = clip->Read(samples)) > 0;) {
        for (std::size_t i = 0; i < got; i += 2, ++frames)
            if (std::abs(int(samples[i])) >= 200) return frames;
    }
    return frames;
}

// A second click restarts the clip with no silence between the two beyond one period and the
// clip's own lead-in.
TEST_F(Player, AReclickedDirectClipLeavesNoGap) {
    const fs::path wav = Scratch("quellon-reclick.wav");
    WriteWav(wav, {{880, 3}}, kRate);
    for (const std::string& clip : {Fixture("long880.mp3"), wav.string()}) {
        recorder.Reset();
        audio->PlayDirect(clip);
        ASSERT_TRUE(WaitFor([&] { return recorder.Analysis().first >= 0; })) << clip;
        ASSERT_TRUE(WaitForFrames(recorder.Analysis().first + kRate * 3 / 10)) << clip;
        const long clicked = recorder.Frames();
        audio->PlayDirect(clip);
        ASSERT_TRUE(WaitForFrames(clicked + kRate * 4 / 10)) << clip;
        EXPECT_GT(recorder.Analysis().Seconds(), 0.6) << clip;
        // Around the second click: from a period before it to a quarter of a second after.
        const Heard restart =
            recorder.Analysis(clicked - audio->settings().frames, clicked + kRate / 4);
        EXPECT_LE(restart.longestGap, LeadIn(clip) + audio->settings().frames) << clip;
    }
    std::error_code ignored;
    fs::remove(wav, ignored);
}

// Clips of every shape the board meets, made by sox and lame, each played through either voice:
// its pitch and length as mixed must be the clip's own, whatever its rate, channels or container.
TEST_F(Player, EveryShapeOfClipKeepsItsPitchAndLength) {
#ifdef _WIN32
    GTEST_SKIP() << "the clips are made with sox and lame, which the Windows tests do not carry";
#else
    if (std::system("command -v sox >/dev/null && command -v lame >/dev/null") != 0)
        GTEST_SKIP() << "sox and lame make the clips (scripts/setup.sh installs them)";
    const fs::path dir = Scratch("quellon-clip-shapes");
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    fs::create_directories(dir);
    // A picture in the tag, larger than many clips' sound.
    {
        std::ofstream picture(dir / "cover.jpg", std::ios::binary);
        std::ifstream banner(std::string(QUELLON_ASSETS) + "/banner_top.jpg", std::ios::binary);
        picture << banner.rdbuf();
        std::mt19937 random(1);
        for (int i = 0; i < 300000; ++i) picture.put(static_cast<char>(random()));
    }
    const struct {
        const char* name;
        const char* tone;  // sox: the tone's rate, channels, sample format
        const char* lame;  // empty: the file is sox's own
        double pitch;
        bool tagged = false;  // an ID3v2 tag before the container, as some taggers write
    } shapes[] = {
        {"mp3-8k-mono-cbr.mp3", "-r 8000 -c 1", "-b 24", 500},
        {"mp3-22k-stereo-vbr.mp3", "-r 22050 -c 2", "-V 4", 700},
        {"mp3-44k-stereo-cbr.mp3", "-r 44100 -c 2", "-b 128", 900},
        {"mp3-48k-mono-vbr.mp3", "-r 48000 -c 1", "-V 2", 1100},
        {"mp3-tagged-picture.mp3", "-r 32000 -c 2", "-b 96 --tt Title --ta Artist --ti cover.jpg",
         600},
        {"wav-u8-11k-mono.wav", "-r 11025 -c 1 -b 8 -e unsigned-integer", "", 650},
        {"wav-s16-44k-stereo.wav", "-r 44100 -c 2 -b 16", "", 750},
        {"wav-s24-48k-mono.wav", "-r 48000 -c 1 -b 24", "", 850},
        {"wav-s32-32k-stereo.wav", "-r 32000 -c 2 -b 32 -e signed-integer", "", 950},
        {"wav-f32-16k-mono.wav", "-r 16000 -c 1 -b 32 -e floating-point", "", 1050},
        {"wav-named.mp3", "-r 22050 -c 1 -b 16 -t wav", "", 550},
        {"vorbis-44k-stereo.ogg", "-r 44100 -c 2", "", 800},
        {"flac-96k-stereo.flac", "-r 96000 -c 2 -b 24", "", 1000},
        {"flac-8k-mono.flac", "-r 8000 -c 1 -b 16", "", 450},
        {"flac-tagged.flac", "-r 44100 -c 1 -b 16", "", 720, true},
        {"wav-tagged.wav", "-r 22050 -c 2 -b 16", "", 820, true},
    };
    constexpr double kSeconds = 0.5;
    for (const auto& s : shapes) {
        const fs::path out = dir / s.name;
        const std::string lame = s.lame;
        const std::string tone = std::string("sox -n ") + s.tone + " " +
                                 (lame.empty() ? out.string() : (dir / "tone.wav").string()) +
                                 " synth " + std::to_string(kSeconds) + " sine " +
                                 std::to_string(s.pitch) + " vol 0.5";
        ASSERT_EQ(std::system(tone.c_str()), 0) << tone;
        if (!lame.empty()) {
            const std::string encode = "cd '" + dir.string() + "' && lame --quiet " + lame +
                                       " tone.wav '" + out.string() + "'";
            ASSERT_EQ(std::system(encode.c_str()), 0) << encode;
        }
        if (s.tagged) {
            std::ifstream in(out, std::ios::binary);
            std::stringstream sound;
            sound << in.rdbuf();
            in.close();
            std::ofstream tagged(out, std::ios::binary);
            tagged.write("ID3\x03\x00\x00\x00\x00\x02\x00", 10);  // 256 bytes of padding
            tagged << std::string(256, '\0') << sound.str();
        }
        for (const bool direct : {false, true}) {
            recorder.Reset();
            if (direct) {
                audio->PlayDirect(out.string());
            } else {
                audio->Open(out.string());
                audio->Play();
            }
            ASSERT_TRUE(recorder.WaitForEnd()) << s.name;
            const Heard h = recorder.Analysis();
            const char* voice = direct ? " (direct)" : " (player)";
            EXPECT_NEAR(h.pitch, s.pitch, s.pitch * 0.03) << s.name << voice;
            EXPECT_NEAR(h.Seconds(), kSeconds, 0.03) << s.name << voice;
        }
    }
    fs::remove_all(dir, ignored);
#endif
}

// With nothing sounding the device is closed; whatever sounds next opens it again and sounds as
// it would have: paused media from where it was paused.
TEST_F(Player, AnIdleDeviceClosesAndTheNextSoundOpensIt) {
    const fs::path song = Scratch("quellon-idle-song.wav");
    WriteWav(song, {{440, 0.3}, {880, 4}});
    const auto closed = [this] { return WaitFor([this] { return !audio->DeviceOpen(); }); };
    const struct {
        const char* what;
        std::function<void(AudioEngine&)> before, after;
        double pitch;
    } cases[] = {
        {"paused song resumes where it was",
         [&](AudioEngine& a) {
             recorder.Reset();
             a.Open(song.string());
             a.Play();
             ASSERT_TRUE(WaitFor([&] { return recorder.Analysis().Seconds() > 0.5; }));
             a.Pause();
         },
         [](AudioEngine& a) { a.Play(); }, 880},
        {"finished clip plays again from its start",
         [](AudioEngine& a) {
             a.Open(Fixture("tone440.mp3"));
             a.Play();
         },
         [](AudioEngine& a) { a.Play(); }, 440},
        {"a new clip", [](AudioEngine&) {},
         [](AudioEngine& a) {
             a.Open(Fixture("tone1760.mp3"));
             a.Play();
         },
         1760},
        {"the direct voice", [](AudioEngine&) {},
         [](AudioEngine& a) { a.PlayDirect(Fixture("long880.mp3")); }, 880},
    };
    for (const auto& c : cases) {
        Start(ClosingAfter(300ms));
        c.before(*audio);
        ASSERT_TRUE(closed()) << c.what;
        c.after(*audio);
        EXPECT_TRUE(WaitFor([&] { return audio->DeviceOpen(); })) << c.what;
        const Heard h = Listen(150ms);
        EXPECT_GT(h.peak, kLoud) << c.what;
        EXPECT_NEAR(h.pitch, c.pitch, c.pitch / 15) << c.what;
    }
    // Nothing to sound: a pause or a play of nothing leaves it closed.
    ASSERT_TRUE(closed());
    audio->Pause();
    audio->Pause();
    audio->SetVolume(50, 50);
    audio->state();
    EXPECT_FALSE(audio->DeviceOpen());
    Stop();
    std::error_code ignored;
    fs::remove(song, ignored);
}

// The idle clock runs from the last sample heard, not from the click that opened the device.
TEST_F(Player, TheIdleCloseCountsFromRealSilence) {
    constexpr auto kIdle = 300ms;
    Start(ClosingAfter(kIdle));
    ASSERT_TRUE(WaitFor([&] { return !audio->DeviceOpen(); }));
    audio->PlayDirect(Fixture("long880.mp3"));
    ASSERT_TRUE(WaitFor([&] { return audio->DeviceOpen(); }));
    ASSERT_TRUE(WaitFor([&] { return !audio->DeviceOpen(); }, 20s));
    const auto closedAt = Clock::now();
    const auto quietFor = closedAt - recorder.LastLoud();
    EXPECT_GE(quietFor, kIdle - 20ms);
    EXPECT_LT(quietFor, kIdle + 2s);
}

// A sound server that takes its time to open the device holds no call of the window's.
TEST_F(Player, ASlowDeviceOpenHoldsNoCall) {
    constexpr auto kOpen = 800ms;
    DeviceSettings slow = ClosingAfter(100ms);
    auto openings = std::make_shared<std::atomic<int>>(0);  // begun, as the device's thread sees
    slow.beforeOpen = [kOpen, openings] {
        ++*openings;
        std::this_thread::sleep_for(kOpen);
    };
    Start(std::move(slow));
    ASSERT_TRUE(WaitFor([&] { return !audio->DeviceOpen(); }));
    Clock::duration longest{};
    const auto timed = [&](const std::function<void()>& call) {
        const auto start = Clock::now();
        call();
        longest = std::max(longest, Clock::now() - start);
    };
    const auto until = Clock::now() + 2 * kOpen;
    for (int i = 0; Clock::now() < until; ++i) {
        timed([&] { audio->PlayDirect(Fixture("tone440.mp3")); });
        timed([&] { audio->Play(); });
        timed([&] { audio->Open(Fixture(i % 2 ? "long880.mp3" : "tone1760.mp3")); });
        timed([&] { audio->Play(); });
        timed([&] { audio->SetVolume(i % 100, i % 100); });
        timed([&] { audio->Pause(); });
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_LT(longest, kOpen / 5) << "a call waited for the device";
    audio->Open(Fixture("long880.mp3"));
    audio->Play();
    audio->SetVolume(99, 99);
    EXPECT_GT(Listen().peak, kLoud);
    // Closing the program while the device is being opened does not wait for the opening.
    ASSERT_TRUE(WaitFor([&] { return !audio->DeviceOpen(); }));
    const int before = *openings;
    audio->PlayDirect(Fixture("tone440.mp3"));
    ASSERT_TRUE(WaitFor([&] { return *openings > before; })) << "no opening began";
    const auto closing = Clock::now();
    const auto device = audio->WatchDevice();
    audio.reset();
    EXPECT_LT(Clock::now() - closing, kOpen / 2) << "the close waited for the device";
    // The opening goes on and the device is closed as soon as it opens; SDL's audio is one per
    // process, so the next test waits for that.
    EXPECT_TRUE(WaitFor([&] { return device.expired(); }));
}

// A sound server that holds the audio thread for a while: the clip goes on afterwards, to its end.
TEST_F(Player, AStalledDeviceLosesNothingOfTheClip) {
    const fs::path song = Scratch("quellon-stalled-song.wav");
    WriteWav(song, {{660, 3}}, kRate);
    recorder.Reset();
    audio->Open(song.string());
    audio->Play();
    ASSERT_TRUE(WaitFor([&] { return recorder.Analysis().Seconds() > 0.3; }));
    recorder.stallMs = 600;
    ASSERT_TRUE(WaitFor([&] { return audio->state() == State::Finished; }, 15s));
    const Heard h = recorder.Analysis();
    EXPECT_NEAR(h.Seconds(), 3, 0.05);
    std::error_code ignored;
    fs::remove(song, ignored);
}

TEST_F(Player, NothingOpenedOrUnplayableFilesStaySilent) {
    const fs::path dir = Scratch("quellon-player-test");
    std::error_code ignored;
    fs::remove_all(dir, ignored);
    fs::create_directories(dir / "dir.mp3");
    std::ofstream(dir / "empty.mp3").close();
    std::ofstream(dir / "text.mp3") << "not a sound at all\n";
    {
        std::ofstream zeros(dir / "zeros.mp3", std::ios::binary);
        zeros.seekp(4 << 20);
        zeros.put('\0');
    }
    std::ofstream(dir / "fake.wav", std::ios::binary) << "RIFF\x10\0\0\0WAVEjunk";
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
    audio->Play();
    audio->Pause();
    EXPECT_EQ(audio->state(), State::Empty);
    for (const char* name :
         {"missing.mp3", "empty.mp3", "text.mp3", "dir.mp3", "zeros.mp3", "fake.wav"
#ifndef _WIN32
          ,
          "fifo.mp3", "zero.mp3"
#endif
         }) {
        audio->Open((dir / name).string());
        EXPECT_EQ(audio->state(), State::Error) << name;
        audio->Play();
        audio->PlayDirect((dir / name).string());
        EXPECT_LE(Listen(60ms).peak, kSilent) << name;
    }
    // A cut-off file may sound for the frames it has; it must only not hang or crash.
    audio->Open((dir / "truncated.mp3").string());
    audio->Play();
    audio->PlayDirect((dir / "truncated.mp3").string());
    Listen(60ms);
    audio->Open(Fixture("tone440.mp3"));  // Windows deletes no file that is still open
    audio->PlayDirect(Fixture("tone440.mp3"));
    audio->state();
    fs::remove_all(dir, ignored);
}

// A clip is looked for by its name in the folders given, in their order, by the voice: the
// first folder that holds it plays it, on either voice; a clip in none is silent.
TEST_F(Player, TheFirstFolderThatHoldsAClipPlaysIt) {
    const fs::path dir = Scratch("quellon-lookup");
    std::error_code ignored;
    for (const char* folder : {"a", "b"}) fs::create_directories(dir / folder);
    WriteWav(dir / "a" / "first.wav", {{440, 3}}, kRate);
    WriteWav(dir / "b" / "second.wav", {{880, 3}}, kRate);
    WriteWav(dir / "a" / "both.wav", {{440, 3}}, kRate);
    WriteWav(dir / "b" / "both.wav", {{880, 3}}, kRate);
    const std::vector<std::string> folders{(dir / "a").string(), (dir / "b").string()};
    const struct {
        const char* clip;
        double pitch;  // 0: silent
    } cases[] = {{"first.wav", 440}, {"second.wav", 880}, {"both.wav", 440}, {"none.wav", 0}};
    for (const bool direct : {false, true}) {
        for (const auto& c : cases) {
            audio->Pause();
            audio->PlayDirect("");
            if (direct) {
                audio->PlayClip(folders, c.clip);
            } else {
                audio->OpenClip(folders, c.clip);
                audio->Play();
            }
            if (direct) {
                audio->DirectState();  // the look-up has answered
            } else {
                EXPECT_EQ(audio->state(), c.pitch > 0 ? State::Playing : State::Error);
            }
            const Heard h = Listen(150ms);
            if (c.pitch == 0) {
                EXPECT_LE(h.peak, kSilent) << c.clip << (direct ? ", direct" : "");
            } else {
                EXPECT_NEAR(h.pitch, c.pitch, c.pitch * 0.05)
                    << c.clip << (direct ? ", direct" : "");
            }
        }
    }
    audio->Open("");
    audio->PlayDirect("");
    audio->state();
    fs::remove_all(dir, ignored);
}

TEST_F(Player, AThousandRapidClicksLeaveItWorking) {
    const std::string clips[] = {Fixture("tone440.mp3"), Fixture("tone1760.mp3"),
                                 Fixture("long880.mp3")};
    for (int i = 0; i < 1000; ++i) {
        audio->Open(clips[i % 3]);
        audio->Play();
        if (i % 10 == 0) audio->PlayDirect(clips[(i / 10) % 3]);
        if (i % 7 == 0) audio->Pause();
    }
    audio->Open(Fixture("long880.mp3"));
    audio->Play();
    EXPECT_GT(Listen().peak, kLoud);
}

#ifndef _WIN32
// A long clip is decoded as it is heard: it starts at once and costs a few blocks of memory,
// whatever its length.
TEST_F(Player, ALongWavAsTheDirectClipCostsLittleMemory) {
    const fs::path wav = Scratch("quellon-long-clip.mp3");
    WriteWav(wav, {{440, 1500}}, 16000);  // 48 MB
    rusage before{};
    getrusage(RUSAGE_SELF, &before);
    audio->PlayDirect(wav.string());
    ASSERT_TRUE(WaitFor([&] { return audio->DirectVoiceSounding(); }));
    EXPECT_NEAR(Listen(300ms).pitch, 440, 30);
    rusage after{};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 16 * 1024) << "kB more at the peak";
    Stop();  // Windows deletes no file that is still open
    std::error_code ignored;
    fs::remove(wav, ignored);
}
#endif

// A file on a share that stopped answering: its reads wait until the gate opens, which may be
// never while the test looks.
struct Gate {
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    std::atomic<int> waiting{0};

    void Wait() {
        ++waiting;
        std::unique_lock lock(mutex);
        opened.wait(lock, [this] { return open; });
    }
    void Open() {
        {
            std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    }
};

// A clip whose reads hang once `after` samples have been read (0: its opening hangs).
class HangingClip final : public ClipStream {
  public:
    HangingClip(std::unique_ptr<ClipStream> clip, std::shared_ptr<Gate> gate, std::size_t after)
        : clip_(std::move(clip)), gate_(std::move(gate)), left_(after) {}
    std::size_t Read(std::span<std::int16_t> out) override {
        if (left_ == 0) gate_->Wait();
        const std::size_t got =
            clip_->Read(out.first(std::min(out.size(), std::max<std::size_t>(left_, 2))));
        left_ -= std::min(left_, got);
        return got;
    }

  private:
    std::unique_ptr<ClipStream> clip_;
    std::shared_ptr<Gate> gate_;
    std::size_t left_;
};

// Files whose names hold "hang-open" hang as they are opened, "hang-mid" after a quarter of a
// second of sound; the rest open as ever.
ClipOpener HangingOpener(std::shared_ptr<Gate> gate) {
    return [gate](const std::string& path, int rate) -> std::unique_ptr<ClipStream> {
        const bool atOpen = path.find("hang-open") != std::string::npos;
        const bool midway = path.find("hang-mid") != std::string::npos;
        if (atOpen) gate->Wait();
        auto clip = OpenClip(path, rate);
        if (!midway || clip == nullptr) return clip;
        return std::make_unique<HangingClip>(std::move(clip), gate, std::size_t(rate) / 2);
    };
}

// A file that hangs holds nothing up: the next click is heard at once, a burst of clicks on
// such files makes no burst of threads, and closing the program does not wait for them.
TEST(PlayerWithHangingFiles, TheNextClickAndTheCloseNeverWait) {
    const fs::path dir = Scratch("quellon-hanging");
    std::error_code ignored;
    fs::create_directories(dir);
    for (const char* name : {"song-hang-open.wav", "song-hang-mid.wav"})
        WriteWav(dir / name, {{550, 5}}, kRate);
    const std::string hangOpen = (dir / "song-hang-open.wav").string();
    const std::string hangMid = (dir / "song-hang-mid.wav").string();
    const struct {
        const char* what;
        std::function<void(AudioEngine&)> hang;
    } cases[] = {
        {"a song that hangs as it opens",
         [&](AudioEngine& a) {
             a.Open(hangOpen);
             a.Play();
         }},
        {"a song that hangs midway",
         [&](AudioEngine& a) {
             a.Open(hangMid);
             a.Play();
         }},
        {"a direct clip that hangs as it opens", [&](AudioEngine& a) { a.PlayDirect(hangOpen); }},
        {"a direct clip that hangs midway", [&](AudioEngine& a) { a.PlayDirect(hangMid); }},
    };
    for (const auto& c : cases) {
        auto gate = std::make_shared<Gate>();
        Recorder recorder;
        DeviceSettings device;
        device.tap = &recorder;
        VoiceSettings voices;
        voices.open = HangingOpener(gate);
        auto audio = std::make_unique<AudioEngine>(device, voices);
        ASSERT_TRUE(audio->HasDevice());
        c.hang(*audio);
        ASSERT_TRUE(WaitUntil([&] { return gate->waiting > 0; }, 5s)) << c.what;
        // The next effect click, on either voice, is heard within half a second.
        for (const bool direct : {false, true}) {
            recorder.Reset();
            const auto clicked = Clock::now();
            if (direct) {
                audio->PlayDirect(Fixture("long880.mp3"));
            } else {
                audio->Open(Fixture("long880.mp3"));
                audio->Play();
            }
            EXPECT_TRUE(WaitUntil([&] { return recorder.Analysis().first >= 0; }, 500ms))
                << c.what << (direct ? ", direct click" : ", player click");
            EXPECT_LT(Clock::now() - clicked, 500ms) << c.what;
        }
        // A burst of clicks on hanging files: a few workers, never one a click.
        for (int i = 0; i < 50; ++i) {
            audio->Open(i % 2 ? hangOpen : hangMid);
            audio->Play();
            audio->PlayDirect(hangOpen);
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_LE(audio->Workers(), 2 * VoiceSettings{}.limits.maxWorkers) << c.what;
        // Closing never waits for a read.
        const auto closing = Clock::now();
        const auto deviceLeft = audio->WatchDevice();
        audio.reset();
        EXPECT_LT(Clock::now() - closing, 500ms) << c.what;
        EXPECT_TRUE(
            WaitUntil([&] { return deviceLeft.expired(); }, 10s));  // SDL's is one a process
        gate->Open();  // the reads return at last; their workers end by themselves
    }
    fs::remove_all(dir, ignored);
}

// The owner may stop the device more than once (an error path and the destructor both do).
TEST(PlayerDevice, StoppingTwiceIsStoppingOnce) {
    SetEnv("SDL_AUDIODRIVER", "dummy", false);
    const auto device = Device::Start({}, {});
    EXPECT_TRUE(device->Available());
    device->Stop();
    device->Stop();
    EXPECT_FALSE(device->IsOpen());
}

TEST(PlayerVolume, SliderScaleToMixerScale) {
    // Evenly in decibels: each step of the slider is heard as the same change in loudness.
    const struct {
        int value, mixer;
    } cases[] = {{-1, 0}, {0, 0}, {1, 1}, {50, 11}, {75, 39}, {90, 82}, {99, 128}, {150, 128}};
    for (const auto& c : cases) EXPECT_EQ(AudioEngine::MixerVolume(c.value), c.mixer) << c.value;
    for (int v = 1; v < 99; ++v)
        EXPECT_LE(AudioEngine::MixerVolume(v), AudioEngine::MixerVolume(v + 1)) << v;
}

// The loudness heard at a few slider positions, against full: half way is about -21 dB, three
// quarters about -10 dB (a linear slider gives -6 dB and -2.5 dB there).
TEST_F(Player, TheSliderTapersInDecibels) {
    audio->Open(Fixture("long880.mp3"));
    audio->Play();
    const double full = Listen().peak;
    ASSERT_GT(full, kLoud);
    const struct {
        int value;
        double decibels;
    } cases[] = {{75, -10.3}, {50, -21.1}, {25, -31.8}};
    for (const auto& c : cases) {
        audio->SetVolume(c.value, c.value);
        EXPECT_NEAR(20 * std::log10(Listen().peak / full), c.decibels, 1.5) << c.value;
    }
    audio->SetVolume(0, 0);
    EXPECT_LE(Listen().peak, kSilent);
}

// What a file's first bytes tell: the tag to step over, and the decoder for what follows.
TEST(ClipSniffing, TheContentPicksTheDecoder) {
    using namespace std::string_view_literals;
    const struct {
        std::string_view head;
        bool notMpeg;
        std::int64_t tag;
    } cases[] = {
        {"RIFF\x24\0\0\0WAVEfmt "sv, true, 0},
        {"RF64"sv, true, 0},
        {"FORM\0\0\0\0AIFF"sv, true, 0},
        {"OggS\0\x02"sv, true, 0},
        {"fLaC\0\0\0\x22"sv, true, 0},
        {"\xff\xfb\x90\x64"sv, false, 0},
        {"ID3\x04\0\0\0\0\x02\0"sv, false, 10 + 256},
        {"ID3\x04\0\x10\x01\x7f\x7f\x7f"sv, false, 10 + ((1 << 22) - 1) + 10},  // with a footer
        {"ID3\x04\0\0\0\0\x80\0"sv, false, 0},  // not synchsafe: not a tag
        {"ID3\x04\0"sv, false, 0},              // cut short
        {""sv, false, 0},
        {"hello"sv, false, 0},
    };
    for (const auto& c : cases) {
        const std::span bytes(reinterpret_cast<const unsigned char*>(c.head.data()), c.head.size());
        EXPECT_EQ(IsContainerNotMpeg(bytes), c.notMpeg) << c.head;
        EXPECT_EQ(Id3v2Size(bytes), c.tag) << c.head;
    }
}

// Started with no sound to be had (no server yet, no driver): everything works and is silent;
// once a device can be had, what waits to be heard is heard, with no click needed.
TEST(PlayerWithoutDevice, SilentAndSafeUntilADeviceAppears) {
    SetEnv("SDL_AUDIODRIVER", "no-such-driver", true);
    Recorder recorder;
    std::atomic<bool> appears{false};
    DeviceSettings settings;
    settings.tap = &recorder;
    // SDL reads its driver's name on the device's thread, so the name changes there.
    settings.beforeOpen = [&appears] {
        if (appears) SetEnv("SDL_AUDIODRIVER", "dummy", true);
    };
    AudioEngine audio(settings);
    EXPECT_FALSE(audio.HasDevice());
    audio.Open(Fixture("tone440.mp3"));
    audio.Play();
    audio.Pause();
    audio.SetVolume(50, 50);
    audio.PlayDirect(Fixture("long880.mp3"));
    audio.state();
    EXPECT_FALSE(audio.DeviceOpen());
    EXPECT_FALSE(audio.DirectVoiceSounding());
    appears = true;
    WaitUntil([&] { return recorder.Analysis().Seconds() >= 0.1; }, 2s);
    const Heard h = recorder.Analysis();
    EXPECT_GE(h.first, 0) << "the clip that waited was never heard";
    EXPECT_NEAR(h.pitch, 880, 60);
}

}  // namespace
}  // namespace quellon::audio
