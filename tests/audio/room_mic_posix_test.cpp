// The board's own microphone against a real PulseAudio server of the test's own
// (pulse_server.h): one that stops answering for a while, where a request given up on must leave
// nothing that writes later, a set-up must not outlast its budget, and what the server loaded
// late is taken out; and one whose default microphone changes while the board runs.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/audio/pulse_session_posix.h"
#include "platform/audio/room_mic.h"
#include "platform/audio/room_mic_rules.h"
#include "pulse_server.h"
#include "wait_until.h"

namespace quellon::audio {
namespace {

using namespace std::chrono_literals;
using quellon::testing::PulseServer;
using quellon::testing::WaitUntil;

class RoomMicServer : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!PulseServer::Installed())
            GTEST_SKIP() << "needs pulseaudio, pactl and parec (scripts/setup.sh installs them)";
        ASSERT_TRUE(server_.Start());
        server_.ApplyToThisProcess();
    }
    void TearDown() override { server_.Resume(); }

    std::string Modules() const { return server_.PactlOutput({"list", "modules", "short"}); }
    bool NothingOfTheBoards() const {
        const std::string modules = Modules();
        return !modules.empty() && modules.find("quellon_") == std::string::npos;
    }

    PulseServer server_{std::filesystem::temp_directory_path() /
                        ("quellon-late-" + std::to_string(getpid()))};
};

// The answer to a request given up on comes during the next one: it must find no callback
// to write into the first one's data, gone by then (AddressSanitizer sees the write).
TEST_F(RoomMicServer, AnAnswerGivenUpOnIsNeverHandedOn) {
    PulseSession pulse(200ms);
    ASSERT_TRUE(pulse.ok());
    const ModuleLoad sink = RoomMicModules(RoomSet{}, getpid()).front();
    server_.Pause();
    {
        auto index = std::make_unique<std::uint32_t>(PA_INVALID_INDEX);
        EXPECT_FALSE(pulse.Ask([&](pa_context* context) {
            return pulse.loadModule(
                context, sink.module.c_str(), sink.arguments.c_str(),
                [](pa_context*, std::uint32_t loaded, void* result) {
                    *static_cast<std::uint32_t*>(result) = loaded;
                },
                index.get());
        }));
    }
    server_.Resume();
    // The late answer arrives while this one is waited for.
    const auto answered = [&] {
        bool told = false;
        pulse.Ask([&](pa_context* context) {
            return pulse.serverInfo(
                context,
                [](pa_context*, const pa_server_info*, void* t) { *static_cast<bool*>(t) = true; },
                &told);
        });
        return told;
    };
    EXPECT_TRUE(WaitUntil(answered, 10s));
    // The server loaded the sink all the same, marked as this process's.
    EXPECT_TRUE(
        WaitUntil([&] { return Modules().find("quellon_room") != std::string::npos; }, 10s));

    // The board's microphone, made now, keeps that set (its owner runs), makes its own, and
    // takes both out at its end: the late one carries its mark.
    {
        const auto room = MakeRoomMicrophone();
        EXPECT_EQ(room->Name(), "Quellon Room 2");
    }
    EXPECT_TRUE(WaitUntil([&] { return NothingOfTheBoards(); }, 10s)) << Modules();
}

// A server that accepts and never answers costs the set-up its budget, not a second for each
// request; the board then plays to its default output alone.
TEST_F(RoomMicServer, ASetUpThatIsNeverAnsweredEndsOnItsBudget) {
    server_.Pause();
    const auto started = std::chrono::steady_clock::now();
    auto room = MakeRoomMicrophone();
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(room->Name(), "");
    // The budget is two seconds; the rest is room for a loaded machine, far below the six
    // requests' own second each.
    EXPECT_LT(took, 3500ms);
    server_.Resume();
    room.reset();
    EXPECT_TRUE(WaitUntil([&] { return NothingOfTheBoards(); }, 10s)) << Modules();
}

// The loopback follows the default microphone; a default that is no microphone of the user's
// (the board's own) leaves it where it is.
TEST_F(RoomMicServer, TheRoomFollowsTheDefaultMicrophone) {
    const auto microphone = [&](const std::string& name) {
        return server_.LoadSink(name + "_feed") &&
               server_.Pactl({"load-module", "module-remap-source",
                              "master=" + name + "_feed.monitor", "source_name=" + name}) &&
               server_.Pactl({"set-default-source", name});
    };
    const auto loopsIn = [&](const std::string& name) {
        const std::string modules = Modules();
        return modules.find("source=\"" + name + "\" sink=quellon_room") != std::string::npos;
    };
    ASSERT_TRUE(microphone("first_mic"));
    {
        const auto room = MakeRoomMicrophone();
        ASSERT_EQ(room->Name(), "Quellon Room");
        EXPECT_TRUE(loopsIn("first_mic")) << Modules();
        ASSERT_TRUE(microphone("headset_mic"));
        EXPECT_TRUE(WaitUntil([&] { return loopsIn("headset_mic") && !loopsIn("first_mic"); }, 10s))
            << Modules();
        ASSERT_TRUE(server_.Pactl({"set-default-source", "quellon_mic"}));
        ASSERT_TRUE(microphone("late_mic"));  // told after the board's own: the last one counts
        EXPECT_TRUE(WaitUntil([&] { return loopsIn("late_mic"); }, 10s)) << Modules();
        ASSERT_TRUE(server_.Pactl({"set-default-source", "quellon_mic"}));
        EXPECT_FALSE(WaitUntil([&] { return !loopsIn("late_mic"); }, 1s)) << Modules();
    }
    EXPECT_TRUE(WaitUntil([&] { return NothingOfTheBoards(); }, 10s)) << Modules();
}

}  // namespace
}  // namespace quellon::audio
