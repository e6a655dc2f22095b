/*
 * Gives tests a throwaway folder under the system temp directory, and converts paths to and from
 * UTF-8 strings through char8_t so that non-ASCII names survive on Windows too. TempDir creates
 * its folder when built, writes and reads files there as raw bytes, and removes the whole tree
 * when destroyed.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

namespace quellon::testing {

// Paths as the program holds them: UTF-8 text, on Windows too.
inline std::string Utf8(const std::filesystem::path& p) {
    const auto u8 = p.u8string();
    return std::string(u8.begin(), u8.end());
}
inline std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// A file in a folder, named as this system names it.
inline std::string InFolder(const std::string& folder, const std::string& name) {
    return Utf8(PathOf(folder) / PathOf(name));
}

// A fresh folder that goes away with the test.
class TempDir {
  public:
    TempDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("quellon-" + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        // Owner permissions are added back first, so a folder a test made read-only can still be
        // removed. The error_code overloads keep the destructor from throwing.
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    // A copy's destructor would remove the same folder twice.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string Text() const { return Utf8(path_); }
    std::string File(const std::string& name) const { return Utf8(path_ / PathOf(name)); }

    void Write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path_ / PathOf(name), std::ios::binary) << bytes;
    }
    std::string Read(const std::string& name) const {
        std::ifstream in(path_ / PathOf(name), std::ios::binary);
        std::ostringstream s;
        // Streaming rdbuf copies the whole file in binary, so line endings stay as written. A file
        // that did not open gives an empty string.
        s << in.rdbuf();
        return s.str();
    }

  private:
    std::filesystem::path path_;
};

}  // namespace quellon::testing
