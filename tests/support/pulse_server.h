// A real PulseAudio server of the test's own (a private socket in a temporary folder, null sinks,
// nothing of a user's touched) and a recorder of a sink's monitor, to hear what reached the
// server: when each tone was first heard (tone_log.h). It can be killed and started again, and its
// sinks unloaded, loaded and made the default, as a restart, an unplugged headset or a new output
// do. POSIX only; the tests and the benchmarks share it.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tone_log.h"

extern char** environ;

namespace quellon::testing {

using PulseClock = std::chrono::steady_clock;

// Starts a program with the environment given (name=value each), its output to `out` (-1: none).
// It is killed when the thread that started it ends, so that a test killed on a deadline leaves
// no server behind.
inline pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& env,
                   int out = -1) {
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // The child: only calls that are safe after a fork of a threaded process, then exec.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(out >= 0 ? out : null, 1);
    dup2(null, 2);
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
}

// The exit status of a finished program, or -1 when `limit` went by first (it is then killed).
inline int WaitExit(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    const auto deadline = PulseClock::now() + limit;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
        if (PulseClock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

inline bool OnPath(const char* program) {
    const std::string look = std::string("command -v ") + program + " >/dev/null 2>&1";
    return std::system(look.c_str()) == 0;
}

class PulseServer {
  public:
    // Whether pulseaudio, pactl and parec are installed.
    static bool Installed() { return OnPath("pulseaudio") && OnPath("pactl") && OnPath("parec"); }

    // Nothing starts yet: the folder holds the socket, the runtime folder and the log.
    explicit PulseServer(std::filesystem::path dir) : dir_(std::move(dir)) {
        std::filesystem::create_directories(dir_ / "run");
        std::filesystem::create_directories(dir_ / "home");
        std::filesystem::permissions(dir_ / "run", std::filesystem::perms::owner_all);
        // A client never starts a server of its own: a late server is the test's to start.
        std::ofstream(dir_ / "client.conf") << "autospawn = no\n";
    }
    ~PulseServer() { Kill(); }
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    std::string Socket() const { return (dir_ / "native").string(); }

    // The settings that lead a client of this process or of a child to this server alone.
    std::vector<std::pair<std::string, std::string>> ClientSettings() const {
        return {{"PULSE_SERVER", "unix:" + Socket()},
                {"PULSE_CLIENTCONFIG", (dir_ / "client.conf").string()},
                {"PULSE_RUNTIME_PATH", (dir_ / "run" / "pulse").string()}};
    }
    void ApplyToThisProcess() const {
        for (const auto& [name, value] : ClientSettings()) setenv(name.c_str(), value.c_str(), 1);
    }
    // The environment of this process with the client settings and a home of the server's own.
    std::vector<std::string> Environment() const {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const auto name = entry.substr(0, entry.find('='));
            if (name == "HOME" || name == "XDG_RUNTIME_DIR" || name.starts_with("PULSE_")) continue;
            env.push_back(entry);
        }
        for (const auto& [name, value] : ClientSettings()) env.push_back(name + "=" + value);
        env.push_back("HOME=" + (dir_ / "home").string());
        env.push_back("XDG_RUNTIME_DIR=" + (dir_ / "run").string());
        return env;
    }

    // The outputs the test's machine has when all is well, each a null sink that the system
    // lists by its name; the first is the default.
    std::vector<std::string> outputs = {"speakers"};

    // Starts the server with these null sinks (the first the default) and waits until it
    // answers; the moment it answered, or nothing when it did not start within 20 s.
    std::optional<PulseClock::time_point> Start() { return Start(outputs); }
    std::optional<PulseClock::time_point> Start(const std::vector<std::string>& sinks) {
        Kill();
        // Runs as root too (CI): a per-user server with its own socket, told never to exit.
        std::vector<std::string> args = {
            "pulseaudio",
            "--daemonize=no",
            "--system=false",
            "-n",
            "--exit-idle-time=-1",
            "--disallow-exit",
            "--disable-shm=yes",
            "--log-target=file:" + (dir_ / "log").string(),
            "--load=module-native-protocol-unix auth-anonymous=1 socket=" + Socket()};
        for (const auto& sink : sinks) args.push_back("--load=" + SinkModule(sink));
        server_ = Spawn(args, Environment());
        if (server_ < 0) return std::nullopt;
        const auto deadline = PulseClock::now() + std::chrono::seconds(20);
        while (PulseClock::now() < deadline) {
            if (waitpid(server_, nullptr, WNOHANG) == server_) {
                server_ = -1;
                return std::nullopt;
            }
            if (Pactl({"info"})) return PulseClock::now();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return std::nullopt;
    }

    // As a crash does: nothing is closed in order.
    void Kill() {
        if (server_ < 0) return;
        kill(server_, SIGKILL);
        waitpid(server_, nullptr, 0);
        server_ = -1;
    }
    bool Running() const { return server_ >= 0; }
    // A server that accepts and does not answer, until it is let go on: a hung server, or one
    // too busy to answer in time.
    void Pause() const {
        if (server_ >= 0) kill(server_, SIGSTOP);
    }
    void Resume() const {
        if (server_ >= 0) kill(server_, SIGCONT);
    }
    // What `pactl args` prints, or "" where it failed.
    std::string PactlOutput(std::vector<std::string> args) const {
        int pipe[2];
        if (pipe2(pipe, O_CLOEXEC) != 0) return {};
        args.insert(args.begin(), "pactl");
        const pid_t pid = Spawn(args, Environment(), pipe[1]);
        close(pipe[1]);
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = read(pipe[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        close(pipe[0]);
        return pid > 0 && WaitExit(pid, std::chrono::seconds(5)) == 0 ? text : std::string();
    }

    bool LoadSink(const std::string& name) {
        return Pactl({"load-module", "module-null-sink", "sink_name=" + name, "rate=44100",
                      "sink_properties=device.description=" + name});
    }
    // All the outputs plugged in again.
    bool LoadSinks() {
        bool all = true;
        for (const auto& sink : outputs) all = LoadSink(sink) && all;
        return all && (outputs.empty() || SetDefault(outputs.front()));
    }
    // Every null sink goes, as the one headset unplugged does.
    bool UnloadSinks() { return Pactl({"unload-module", "module-null-sink"}); }
    bool SetDefault(const std::string& name) { return Pactl({"set-default-sink", name}); }

    bool Pactl(std::vector<std::string> args) const {
        args.insert(args.begin(), "pactl");
        const pid_t pid = Spawn(args, Environment());
        return pid > 0 && WaitExit(pid, std::chrono::seconds(5)) == 0;
    }

  private:
    static std::string SinkModule(const std::string& name) {
        return "module-null-sink sink_name=" + name +
               " rate=44100 sink_properties=device.description=" + name;
    }

    std::filesystem::path dir_;
    pid_t server_ = -1;
};

// Records a sink's monitor (left channel, 44.1 kHz) through parec for as long as it lives,
// starting parec again whenever it ends (the server or the sink went and came back). Each block
// carries the moment it arrived.
class MonitorRecorder : public ToneLog {
  public:
    MonitorRecorder(const PulseServer& server, std::string sink)
        : server_(server), sink_(std::move(sink)), thread_([this] { Run(); }) {}
    ~MonitorRecorder() {
        stop_ = true;
        thread_.join();
    }
    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

    // The thread that records, to leave out of a count of the process's own CPU time.
    pid_t Thread() const { return tid_.load(); }

  private:
    void Run() {
        tid_ = gettid();
        while (!stop_) {
            int pipe[2];
            if (pipe2(pipe, O_CLOEXEC) != 0) return;
            const pid_t parec =
                Spawn({"parec", "--device=" + sink_ + ".monitor", "--raw", "--format=s16le",
                       "--rate=44100", "--channels=2", "--latency-msec=10"},
                      server_.Environment(), pipe[1]);
            close(pipe[1]);
            std::vector<std::int16_t> buffer(2048);
            std::size_t carried = 0;  // bytes of a frame cut across two reads
            while (!stop_) {
                pollfd p{pipe[0], POLLIN, 0};
                if (poll(&p, 1, 50) <= 0) continue;
                const ssize_t n = read(pipe[0], reinterpret_cast<char*>(buffer.data()) + carried,
                                       buffer.size() * 2 - carried);
                if (n <= 0) break;
                const std::size_t bytes = carried + static_cast<std::size_t>(n);
                Add({buffer.data(), bytes / 4 * 2});
                carried = bytes % 4;
                std::memmove(buffer.data(), reinterpret_cast<char*>(buffer.data()) + bytes / 4 * 4,
                             carried);
            }
            close(pipe[0]);
            if (parec > 0) {
                kill(parec, SIGKILL);
                waitpid(parec, nullptr, 0);
            }
            // The server or the sink is away: looked for again soon.
            for (int i = 0; i < 4 && !stop_; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    const PulseServer& server_;
    const std::string sink_;
    std::atomic<bool> stop_{false};
    std::atomic<pid_t> tid_{0};
    std::thread thread_;
};

}  // namespace quellon::testing
