// How long a click holds the UI thread for clips that are broken, odd or huge.
// Usage: bad_clips_bench <folder for the files>   (SDL_AUDIODRIVER=dummy works)
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/audio/engine.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: bad_clips_bench <folder> <a valid mp3>\n");
        return 2;
    }
    const fs::path dir = argv[1];
    fs::create_directories(dir);
    std::mt19937 rng(7);
    auto random = [&](const char* name, std::size_t bytes) {
        std::ofstream out(dir / name, std::ios::binary);
        std::vector<char> block(1 << 20);
        for (std::size_t done = 0; done < bytes; done += block.size()) {
            for (auto& c : block) c = static_cast<char>(rng());
            out.write(block.data(),
                      static_cast<std::streamsize>(std::min(block.size(), bytes - done)));
        }
    };
    std::ofstream(dir / "empty.mp3").close();
    std::ofstream(dir / "text.mp3") << "this is a text file, not a sound\n";
    random("random-1mb.mp3", 1 << 20);
    random("random-200mb.mp3", 200u << 20);
    fs::create_directories(dir / "folder.mp3");
    fs::copy_file(argv[2], dir / "valid.mp3", fs::copy_options::overwrite_existing);
    {
        std::ifstream in(argv[2], std::ios::binary);
        std::string head(2000, '\0');
        in.read(head.data(), 2000);
        std::ofstream(dir / "truncated.mp3", std::ios::binary) << head;
    }
    {
        std::ofstream riff(dir / "wave.mp3", std::ios::binary);
        const char header[] =
            "RIFF\x24\x00\x00\x00WAVEfmt \x10\x00\x00\x00\x01\x00\x02\x00"
            "\x44\xAC\x00\x00\x10\xB1\x02\x00\x04\x00\x10\x00data\x00\x00\x00\x00";
        riff.write(header, sizeof header - 1);
    }

    quellon::audio::AudioEngine audio;
    std::printf(
        "device: %s\n\n| file | Open + Play (ms) | direct voice call (ms) | player state |\n"
        "|---|---|---|---|\n",
        audio.HasDevice() ? "yes" : "none");
    const char* names[] = {"missing.mp3",    "empty.mp3",        "text.mp3",
                           "wave.mp3",       "folder.mp3",       "truncated.mp3",
                           "random-1mb.mp3", "random-200mb.mp3", "valid.mp3"};
    const char* states[] = {"Empty", "Error", "Ready", "Playing", "Paused", "Finished"};
    for (const char* name : names) {
        const std::string path = (dir / name).string();
        const auto t0 = std::chrono::steady_clock::now();
        audio.Open(path);
        audio.Play();
        const auto t1 = std::chrono::steady_clock::now();
        audio.PlayDirect(path);
        const auto t2 = std::chrono::steady_clock::now();
        std::printf("| %s | %.2f | %.3f | %s |\n", name,
                    std::chrono::duration<double, std::milli>(t1 - t0).count(),
                    std::chrono::duration<double, std::milli>(t2 - t1).count(),
                    states[static_cast<int>(audio.state())]);
    }
    fs::remove_all(dir);
    return 0;
}
