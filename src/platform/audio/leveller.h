// Every file the board plays at one loudness: each user's clip and song is measured once, on a
// worker of the leveller's own, and from then on played at the gain that brings it to the set's
// loudness (core/effects/loudness.h). What was measured is remembered across runs in a small
// file in the user's cache folder, keyed by the file's path, size and time; the user's choice
// to level or not is kept in the settings file of their data folder. A file not measured yet
// plays as it is: nobody ever waits for a measurement.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/app/paths.h"
#include "core/app/ports.h"
#include "core/effects/loudness.h"

namespace quellon::audio {

inline constexpr std::string_view kLoudnessCacheFileName = "loudness.txt";
inline constexpr std::string_view kSettingsFileName = "settings.ini";

// Measures the file at a path as the board hears it (the clip opener's decoding); nullopt for a
// file that yields no sound.
using LoudnessMeter = std::function<std::optional<Loudness>(const std::string& path)>;
std::optional<Loudness> MeasureLoudness(const std::string& path);

struct LevellerSettings {
    std::string cacheFolder;  // empty: measurements last as long as the program
    std::string dataFolder;   // empty: the choice lasts as long as the program
#ifdef _WIN32
    PathRules rules = kWindowsPaths;
#else
    PathRules rules = kPosixPaths;
#endif
    // Folders of the board's own clips, already at the set's loudness: never measured.
    std::vector<std::string> ownFolders;
    LoudnessMeter measure;  // empty: MeasureLoudness
};

class Leveller final : public Levelling {
  public:
    // Starts the worker, which reads the cache and the settings file first.
    explicit Leveller(LevellerSettings settings);
    // The worker ends once the call it is in returns, and is not waited for.
    ~Leveller() override;
    Leveller(const Leveller&) = delete;
    Leveller& operator=(const Leveller&) = delete;

    // Any thread, the audio thread too: a load and a store.
    bool On() const override;
    // The choice is written to the settings file by the worker.
    void SetOn(bool on) override;

    // A clip's worker, about to play the file at `path`: the factor on its samples (1 for a
    // file not measured yet, which is then measured, and for the board's own clips). Asks the
    // system for the file's size and time; never waits for the leveller's worker.
    double FactorFor(const std::string& path);
    // Any thread, at once.
    void Look(std::string path) override;

    // Tests and benchmarks: waits, up to `limit`, until everything asked for so far is measured
    // and written; whether it was.
    bool Settle(std::chrono::milliseconds limit);

  private:
    struct Shared;
    bool Own(const std::string& path) const;

    std::shared_ptr<Shared> shared_;
};

}  // namespace quellon::audio
