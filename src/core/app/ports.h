// The small interfaces through which the handlers reach the outside world.
// Every text is UTF-8 inside the program; adapters convert at the OS edge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/app/paths.h"

namespace quellon {

// The one media player that effects and the music list share.
class MediaPlayer {
  public:
    virtual ~MediaPlayer() = default;
    // Replaces and silences whatever the player held with the file at `path`.
    virtual void Open(std::string_view path) = 0;
    // ... with the clip `fileName` from the first of `folders` that holds it. The player looks
    // for it, never the caller: a folder that stops answering holds no caller.
    virtual void OpenClip(std::span<const std::string> folders, std::string_view fileName) = 0;
    // Plays what is open: from its start after an Open, where it was when paused.
    virtual void Play() = 0;
    virtual void Pause() = 0;
    // -1 .. 99; 99 is full loudness, 0 and below silent.
    virtual void SetVolume(int left, int right) = 0;
};

// The one voice that plays apart from the media player.
class DirectPlayer {
  public:
    virtual ~DirectPlayer() = default;
    // Sounds the clip `fileName` from the first of `folders` that holds it, from its start;
    // looked for by the player, never by the caller.
    virtual void PlayClip(std::span<const std::string> folders, std::string_view fileName) = 0;
    // Silences the direct clip, if it sounds; the next PlayClip starts it over.
    virtual void Stop() = 0;
};

// Folder that holds the executable, without a trailing separator, asked anew at each use.
class ProgramDirectory {
  public:
    virtual ~ProgramDirectory() = default;
    // Empty when the folder cannot be known: then nothing is read from or written beside it.
    virtual std::string Path() const = 0;
    // How this system writes paths and compares file names.
    virtual const PathRules& Rules() const = 0;
};

// What reading a whole file found.
struct FileRead {
    enum class Status {
        Ok,
        Missing,     // nothing stands at the path
        Unreadable,  // something stands there but could not be read whole: no access, not a
                     // regular file, an I/O error, or larger than the reader allowed
    };
    Status status = Status::Missing;
    // The whole file when Ok; when a read failed midway, the bytes that came before the failure,
    // which are never to be taken for the whole file.
    std::string bytes;

    bool ok() const { return status == Status::Ok; }
};

// Held while a file is being read, changed and written back; released when destroyed.
class FileLock {
  public:
    virtual ~FileLock() = default;
};

// A file open to be changed where it stands, locked on itself against other copies of the
// program; let go when destroyed.
class FileInPlace : public FileLock {
  public:
    // The whole file as it is now.
    virtual FileRead ReadAll(std::size_t maxBytes) = 0;
    // Makes the file hold `after` instead of `before` (what ReadAll gave) without making any
    // other file: a kill at any moment leaves `before`, `after`, or the lines of both, so that
    // an entry may stand twice but none is lost.
    virtual bool Rewrite(std::string_view before, std::string_view after) = 0;
};

class FileSystem {
  public:
    virtual ~FileSystem() = default;
    // Anything at the path counts, a link that points nowhere too.
    virtual bool Exists(const std::string& path) const = 0;
    // Opens regular files only, without waiting on pipes or devices; a file over `maxBytes`
    // is Unreadable and is not read.
    virtual FileRead ReadAll(const std::string& path, std::size_t maxBytes) const = 0;
    // Writes a new file under the path only when nothing stands there: the bytes go to a
    // temporary file that is named so only once it is whole. No link is followed.
    virtual bool CreateAtomically(const std::string& path, std::span<const std::uint8_t> bytes) = 0;
    // Replaces the file so that readers see the old or the new contents, never a mix. Through
    // a link, the link's target is replaced and the link stays.
    virtual bool ReplaceAtomically(const std::string& path, std::string_view bytes) = 0;
    // An advisory lock shared with other copies of the program, on a lock file beside `path`;
    // nullptr when it cannot be had within a moment. Temporary files that an earlier writer
    // left in that folder are removed once it is held.
    virtual std::unique_ptr<FileLock> LockForUpdate(const std::string& path) = 0;
    // The existing file at the path opened for writing and locked on itself, for a folder where
    // neither a lock file nor a temporary can be made; nullptr when it cannot be opened or
    // locked within a moment.
    virtual std::unique_ptr<FileInPlace> OpenInPlace(const std::string& path) = 0;
    virtual bool SetHidden(const std::string& path) = 0;
};

// Text conversion between UTF-8 and the code page of the music list file.
class CodePage {
  public:
    virtual ~CodePage() = default;
    // Bytes that are not valid text come out as U+FFFD.
    virtual std::string ToUtf8(std::string_view encoded) const = 0;
    // nullopt only for input that is not valid UTF-8.
    virtual std::optional<std::string> FromUtf8(std::string_view utf8) const = 0;
};

class ListBox {
  public:
    virtual ~ListBox() = default;
    virtual void Clear() = 0;
    // `key` is the item's own bytes in the music list file; `text` what the user sees.
    virtual void AddItem(std::string_view text, std::string_view key) = 0;
    virtual int SelectedIndex() const = 0;
    virtual void Select(int index) = 0;
    // Empty for an index that names no item.
    virtual std::string ItemKey(int index) const = 0;
};

// Which files a file-open dialog offers: a description and the name patterns it stands for
// ("*.mp3"); each toolkit writes it in its own syntax.
struct FileFilter {
    std::string_view description;
    std::span<const std::string_view> patterns;
};

class FileDialog {
  public:
    virtual ~FileDialog() = default;
    virtual void SetFilter(const FileFilter& filter) = 0;
    // true when the user confirmed a file.
    virtual bool Show() = 0;
    virtual std::string ChosenPath() const = 0;
};

class Slider {
  public:
    virtual ~Slider() = default;
    virtual int Position() const = 0;
};

// The user's choice to hear every file the board plays at one loudness.
class Levelling {
  public:
    virtual ~Levelling() = default;
    virtual bool On() const = 0;
    // Heard from the next period on and kept for the user's next start; returns at once.
    virtual void SetOn(bool on) = 0;
    // The file at `path` is to be measured ahead of its first play; returns at once.
    virtual void Look(std::string path) = 0;
};

class TopLevelWindow {
  public:
    virtual ~TopLevelWindow() = default;
    virtual void SetAlwaysOnTop(bool on) = 0;
};

class UrlOpener {
  public:
    virtual ~UrlOpener() = default;
    virtual void OpenUrl(std::string_view address) = 0;
};

// Loads the skin kit from a full path and calls its one export.
class SkinKit {
  public:
    virtual ~SkinKit() = default;
    // nullopt when the library cannot be loaded or lacks the export.
    virtual std::optional<int> AttachRes(const std::string& libraryPath, std::uint8_t* data,
                                         int length, const char* text, int a, int b, int c) = 0;
};

}  // namespace quellon
