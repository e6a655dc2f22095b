// Ports that answer as told: a program folder fixed to a given path and a file dialog that
// "chooses" a given file. The tests and the benchmarks both drive the real handlers with them.
#pragma once

#include <string>
#include <string_view>

#include "core/app/locations.h"
#include "core/app/ports.h"

namespace quellon::testing {

// The rules of the system the tests run on.
#ifdef _WIN32
inline constexpr const PathRules& kHostPaths = kWindowsPaths;
#else
inline constexpr const PathRules& kHostPaths = kPosixPaths;
#endif

// A program folder of the given path, under the given system's rules (those of this system
// unless told). Unless a test says otherwise the user may write it, as in portable use, and
// has no data folder.
class FixedDirectory : public ProgramFolders {
  public:
    explicit FixedDirectory(std::string path, const PathRules& rules = kHostPaths) : rules_(rules) {
        facts.programDir = std::move(path);
        facts.programDirWritable = true;
    }
    std::string Path() const override { return facts.programDir; }
    const PathRules& Rules() const override { return rules_; }
    std::string DataDir() const override { return facts.dataDir; }
    FolderFacts Facts() const override { return facts; }
    bool MakeDataDir() const override {
        ++dataDirsMade;
        return makeDataDirWorks;
    }

    FolderFacts facts;
    bool makeDataDirWorks = true;
    mutable int dataDirsMade = 0;

  private:
    const PathRules& rules_;
};

class FakeDialog : public FileDialog {
  public:
    std::string filter;  // "description: pattern pattern"
    bool confirm = true;
    std::string path;
    int shown = 0;

    void SetFilter(const FileFilter& f) override {
        filter = std::string(f.description) + ":";
        for (const auto pattern : f.patterns) filter += " " + std::string(pattern);
    }
    bool Show() override {
        ++shown;
        return confirm;
    }
    std::string ChosenPath() const override { return path; }
};

}  // namespace quellon::testing
