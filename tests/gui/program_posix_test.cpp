// The real program, started in a folder of its own and asked to end as a session or a terminal
// asks: it closes as a closed window does, with status 0, whatever lies in its folder.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "os/tempdir.h"

namespace quellon {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using quellon::testing::TempDir;

// The exit status, or -1 when the program had not ended after `patience`.
int WaitFor(pid_t child, std::chrono::milliseconds patience) {
    const auto until = std::chrono::steady_clock::now() + patience;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(10ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(Program, EndsWithStatusZeroWhenAskedToWhateverLiesInItsFolder) {
    const std::string list = "[\xD2\xF4\xC0\xD6]\r\na.mp3=/m/a.mp3\r\n";
    const struct {
        const char* what;
        std::function<void(const TempDir&)> make;
    } folders[] = {
        {"a plain folder", [&](const TempDir& d) { d.Write("music.ini", list); }},
        {"music.ini a FIFO", [](const TempDir& d) { mkfifo(d.File("music.ini").c_str(), 0666); }},
        {"music.ini a link to /dev/zero",
         [](const TempDir& d) { fs::create_symlink("/dev/zero", d.path() / "music.ini"); }},
    };
    for (const auto& folder : folders) {
        for (const int signal : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(std::string(folder.what) + ", signal " + std::to_string(signal));
            TempDir dir;
            fs::copy_file(QUELLON_PROGRAM, dir.path() / "quellon");
            folder.make(dir);
            struct stat before {};
            lstat(dir.File("music.ini").c_str(), &before);
            const pid_t child = fork();
            if (child == 0) {
                setenv("QT_QPA_PLATFORM", "offscreen", 1);
                setenv("SDL_AUDIODRIVER", "dummy", 1);
                execl(dir.File("quellon").c_str(), "quellon", static_cast<char*>(nullptr));
                _exit(127);
            }
            // The kit file is written once the window exists; the list is loaded right after.
            const auto until = std::chrono::steady_clock::now() + 20s;
            while (!fs::exists(dir.path() / "SkinH_EL.dll") &&
                   std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(10ms);
            ASSERT_TRUE(fs::exists(dir.path() / "SkinH_EL.dll"));
            std::this_thread::sleep_for(300ms);
            kill(child, signal);
            EXPECT_EQ(WaitFor(child, 10s), 0) << "(-1: still running)";
            struct stat after {};
            lstat(dir.File("music.ini").c_str(), &after);
            EXPECT_EQ(after.st_ino, before.st_ino);
            EXPECT_EQ(after.st_mtime, before.st_mtime);
            if (S_ISREG(before.st_mode)) {
                EXPECT_EQ(dir.Read("music.ini"), list);
            }
        }
    }
}

// The list lies on a share that stopped answering: the window opens all the same, and the
// program ends at once when asked, leaving the list as it was; the worker stuck in the file
// call goes with the process.
TEST(Program, EndsAtOnceWhileItsListDoesNotAnswer) {
    const std::string list = "[\xD2\xF4\xC0\xD6]\r\na.mp3=/m/a.mp3\r\n";
    TempDir dir;
    fs::copy_file(QUELLON_PROGRAM, dir.path() / "quellon");
    dir.Write("music.ini", list);
    const pid_t child = fork();
    if (child == 0) {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("LD_PRELOAD", QUELLON_STALL_SHIM, 1);
        setenv("QUELLON_STALL_NAME", "/music.ini", 1);
        setenv("QUELLON_STALL_MARK", dir.File("stalled").c_str(), 1);
        execl(dir.File("quellon").c_str(), "quellon", static_cast<char*>(nullptr));
        _exit(127);
    }
    // The kit file is written once the window exists; the list's worker is stuck by then.
    const auto until = std::chrono::steady_clock::now() + 20s;
    while (!(fs::exists(dir.path() / "SkinH_EL.dll") && fs::exists(dir.path() / "stalled")) &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(fs::exists(dir.path() / "SkinH_EL.dll")) << "the window never came";
    ASSERT_TRUE(fs::exists(dir.path() / "stalled")) << "the list was never opened";
    const auto asked = std::chrono::steady_clock::now();
    kill(child, SIGTERM);
    EXPECT_EQ(WaitFor(child, 10s), 0) << "(-1: still running)";
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 500ms);
    EXPECT_EQ(dir.Read("music.ini"), list);
}

}  // namespace
}  // namespace quellon
