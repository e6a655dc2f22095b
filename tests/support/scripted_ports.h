// Ports that answer as told: a program folder fixed to a given path and a file dialog that
// "chooses" a given file. The tests and the benchmarks both drive the real handlers with them.
#pragma once

#include <string>
#include <string_view>

#include "core/app/ports.h"

namespace quellon::testing {

// The rules of the system the tests run on.
#ifdef _WIN32
inline constexpr const PathRules& kHostPaths = kWindowsPaths;
#else
inline constexpr const PathRules& kHostPaths = kPosixPaths;
#endif

// A folder of the given path, under the given system's rules (those of this system unless told).
class FixedDirectory : public ProgramDirectory {
  public:
    explicit FixedDirectory(std::string path, const PathRules& rules = kHostPaths)
        : path_(std::move(path)), rules_(rules) {}
    std::string Path() const override { return path_; }
    const PathRules& Rules() const override { return rules_; }

  private:
    std::string path_;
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
