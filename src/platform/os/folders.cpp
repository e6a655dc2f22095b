/*
 * Answers the program's questions about its two folders: the folder it runs from and the user's
 * data folder, passed in as a UTF-8 string that is empty when there is none. SystemFolders takes
 * the program folder and its rules from the executable-directory object, and checks files through
 * the file-system object. Facts() samples both folders in one pass, so its answers hold only for
 * that moment. Every std::filesystem call here passes an error_code, so a failure shows up as
 * false or nullopt and never as an exception.
 */
#include "platform/os/folders.h"

#include <filesystem>
#include <system_error>

#include "core/musiclist/musiclist.h"
#include "platform/os/log.h"
#include "platform/os/os.h"

namespace quellon::os {
namespace {

// Building the path from a u8string makes the bytes count as UTF-8, not as the system's narrow
// encoding (on Windows, the active code page).
std::filesystem::path FromUtf8(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

class SystemFolders final : public ProgramFolders {
  public:
    explicit SystemFolders(std::string dataDir)
        : program_(MakeExecutableDirectory()),
          files_(MakeFileSystem()),
          dataDir_(std::move(dataDir)) {}

    std::string Path() const override { return program_->Path(); }
    const PathRules& Rules() const override { return program_->Rules(); }
    std::string DataDir() const override { return dataDir_; }

    // A folder given as empty leaves its fields at their defaults, and the data folder's list is
    // looked for only once the folder is known to exist.
    FolderFacts Facts() const override {
        FolderFacts facts;
        facts.programDir = program_->Path();
        facts.dataDir = dataDir_;
        const PathRules& rules = Rules();
        if (!facts.programDir.empty()) {
            facts.programDirWritable = MayCreateFilesIn(facts.programDir);
            const std::string list = ProgramFilePath(facts.programDir, kMusicListFileName, rules);
            facts.programListExists = files_->Exists(list);
            // MayWriteFile is asked only of a list that exists, so a missing list reads as not
            // writable.
            facts.programListWritable = facts.programListExists && MayWriteFile(list);
        }
        if (!facts.dataDir.empty()) {
            std::error_code error;
            facts.dataDirExists = std::filesystem::is_directory(FromUtf8(facts.dataDir), error);
            facts.dataListExists =
                facts.dataDirExists &&
                files_->Exists(ProgramFilePath(facts.dataDir, kMusicListFileName, rules));
        }
        return facts;
    }

    // An empty data folder means there is none: nothing is made and the answer is false.
    bool MakeDataDir() const override { return !dataDir_.empty() && MakeFolders(dataDir_); }

  private:
    std::unique_ptr<ProgramDirectory> program_;
    std::unique_ptr<FileSystem> files_;
    std::string dataDir_;
};

}  // namespace

bool MakeFolders(const std::string& dir) {
    std::error_code error;
    // Any error is only logged, because the answer comes from the check below. A folder that
    // another process made in the meantime still counts as success.
    std::filesystem::create_directories(FromUtf8(dir), error);
    if (error) QUELLON_LOG(Files, "cannot make the folder " << dir << ": " << error.message());
    return std::filesystem::is_directory(FromUtf8(dir), error);
}

// is_regular_file follows links. A directory, a missing path or any later error gives nullopt.
std::optional<FileStamp> StampOf(const std::string& path) {
    std::error_code error;
    const std::filesystem::path at = FromUtf8(path);
    if (!std::filesystem::is_regular_file(at, error)) return {};
    const std::uintmax_t size = std::filesystem::file_size(at, error);
    if (error) return {};
    const auto modified = std::filesystem::last_write_time(at, error);
    if (error) return {};
    // The time is the raw tick count of the std::filesystem file clock. Its unit and epoch are
    // that clock's, so stamps are only compared with other stamps made the same way.
    return FileStamp{static_cast<std::int64_t>(size),
                     static_cast<std::int64_t>(modified.time_since_epoch().count())};
}

std::unique_ptr<ProgramFolders> MakeProgramFolders(std::string dataDir) {
    return std::make_unique<SystemFolders>(std::move(dataDir));
}

}  // namespace quellon::os
