// Small recording fakes of the core's ports.
#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/app/ports.h"
#include "music_board.h"
#include "scripted_ports.h"

namespace quellon::testing {

// Everything the fakes are asked, in order, as short texts: "Open /p/a.mp3", "Play".
struct CallLog {
    // Kept in call order across every fake that shares this log, so one vector shows how player,
    // URL and kit calls interleave.
    std::vector<std::string> calls;
    void Add(std::string call) { calls.push_back(std::move(call)); }
};

// Serves both player ports with one object. Each call appends exactly one entry to the shared log
// and does nothing else, so a test sees only what was asked and never any playback state.
class RecordingPlayer : public MediaPlayer, public DirectPlayer {
  public:
    // Holds the log by reference, so the log must outlive the player.
    explicit RecordingPlayer(CallLog& log) : log_(log) {}
    void Open(std::string_view path) override { log_.Add("Open " + std::string(path)); }
    void OpenClip(std::span<const std::string> folders, std::string_view fileName) override {
        // The file name follows the last '|' directly. For example, folders {a, b} and x.mp3 log
        // "OpenClip a|b|x.mp3", and no folders log "OpenClip x.mp3".
        log_.Add("OpenClip " + Joined(folders) + std::string(fileName));
    }
    void Play() override { log_.Add("Play"); }
    void Pause() override { log_.Add("Pause"); }
    void SetVolume(int l, int r) override {
        // Both channels go into the text in argument order, so SetVolume(80, 40) logs "SetVolume
        // 80 40".
        log_.Add("SetVolume " + std::to_string(l) + " " + std::to_string(r));
    }
    void PlayClip(std::span<const std::string> folders, std::string_view fileName) override {
        log_.Add("PlayClip " + Joined(folders) + std::string(fileName));
    }
    void Stop() override { log_.Add("Stop"); }

    // "a|b|" for the folders a and b.
    static std::string Joined(std::span<const std::string> folders) {
        // Every folder, the last one included, gets a trailing '|'. An empty span therefore gives
        // an empty text, and the caller can append the file name without a separator.
        std::string text;
        for (const std::string& folder : folders) text += folder + "|";
        return text;
    }

  private:
    CallLog& log_;
};

// Files in memory; `failWrites` makes every write fail and change nothing, `unreadable` names
// files that are there but cannot be read, `lockHeld` makes the update lock (and the lock on a
// file written in place) unavailable.
class MemoryFileSystem : public FileSystem {
  public:
    // A path exists when it is a key here or is listed in unreadable, so a test can make a file
    // present without giving it contents.
    std::map<std::string, std::string> files;
    // Every path passed to SetHidden, in call order, with duplicates kept.
    std::vector<std::string> hidden;
    std::vector<std::string> unreadable;
    bool failWrites = false;
    bool lockHeld = false;
    // Counts CreateAtomically and ReplaceAtomically attempts, failed ones included, because the
    // increment comes before the checks.
    int writes = 0;
    // Counts only the locks handed out; a lock refused because of lockHeld is not counted.
    int locksTaken = 0;

    bool Exists(const std::string& path) const override {
        return files.contains(path) ||
               std::find(unreadable.begin(), unreadable.end(), path) != unreadable.end();
    }
    FileRead ReadAll(const std::string& path, std::size_t maxBytes) const override {
        // Unreadable wins over a stored file with the same path. A stored file longer than
        // maxBytes is also reported Unreadable rather than cut short: a 10-byte file read with
        // maxBytes 9 fails.
        if (std::find(unreadable.begin(), unreadable.end(), path) != unreadable.end())
            return {FileRead::Status::Unreadable, {}};
        const auto it = files.find(path);
        if (it == files.end()) return {FileRead::Status::Missing, {}};
        if (it->second.size() > maxBytes) return {FileRead::Status::Unreadable, {}};
        return {FileRead::Status::Ok, it->second};
    }
    bool CreateAtomically(const std::string& path, std::span<const std::uint8_t> bytes) override {
        ++writes;
        // Refuses to overwrite. A path already in files, or only listed in unreadable, makes the
        // call fail, as does failWrites.
        if (failWrites || Exists(path)) return false;
        files[path] = std::string(bytes.begin(), bytes.end());
        return true;
    }
    bool ReplaceAtomically(const std::string& path, std::string_view bytes) override {
        ++writes;
        // Unlike CreateAtomically, this replaces or creates regardless of Exists; only failWrites
        // stops it.
        if (failWrites) return false;
        files[path] = std::string(bytes);
        return true;
    }
    std::unique_ptr<FileLock> LockForUpdate(const std::string&) override {
        // The path is ignored: the one lockHeld flag stands for the lock of every file.
        if (lockHeld) return nullptr;
        ++locksTaken;
        return std::make_unique<FileLock>();
    }
    std::unique_ptr<FileInPlace> OpenInPlace(const std::string& path) override {
        // Needs the path stored in files (a path only listed as unreadable yields nullptr) and the
        // lock free. The returned object refers back to this file system, so it must not outlive
        // it.
        if (lockHeld || !files.contains(path)) return nullptr;
        return std::make_unique<InPlace>(*this, path);
    }
    // Counted apart from writes: only InPlace::Rewrite increments it, failed attempts included.
    int inPlaceWrites = 0;
    bool SetHidden(const std::string& path) override {
        hidden.push_back(path);
        return true;
    }

  private:
    class InPlace final : public FileInPlace {
      public:
        InPlace(MemoryFileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
        FileRead ReadAll(std::size_t maxBytes) override { return fs_.ReadAll(path_, maxBytes); }
        // The expected old contents are ignored and after is stored as it is; failWrites leaves
        // the stored file untouched.
        bool Rewrite(std::string_view, std::string_view after) override {
            ++fs_.inPlaceWrites;
            if (fs_.failWrites) return false;
            fs_.files[path_] = std::string(after);
            return true;
        }

      private:
        MemoryFileSystem& fs_;
        std::string path_;
    };
};

// Treats the file's bytes as UTF-8, so tests can write readable fixtures.
class Utf8CodePage : public CodePage {
  public:
    // Identity in both directions. FromUtf8 never returns nullopt, so no text counts as
    // unencodable here.
    std::string ToUtf8(std::string_view encoded) const override { return std::string(encoded); }
    std::optional<std::string> FromUtf8(std::string_view utf8) const override {
        return std::string(utf8);
    }
};

// One object serves both ports, so opened addresses and always-on-top changes land in one log in
// order.
class RecordingUrls : public UrlOpener, public TopLevelWindow {
  public:
    explicit RecordingUrls(CallLog& log) : log_(log) {}
    void OpenUrl(std::string_view address) override { log_.Add("OpenUrl " + std::string(address)); }
    void SetAlwaysOnTop(bool on) override { log_.Add(on ? "OnTop true" : "OnTop false"); }

  private:
    CallLog& log_;
};

class RecordingKit : public SkinKit {
  public:
    explicit RecordingKit(CallLog& log) : log_(log) {}
    const std::uint8_t* lastData = nullptr;
    std::string lastBytes;
    const char* lastText = nullptr;

    std::optional<int> AttachRes(const std::string& path, std::uint8_t* data, int length,
                                 const char* text, int a, int b, int c) override {
        // lastData and lastText keep only the caller's pointers, while lastBytes copies length
        // bytes so the contents can be checked after the call.
        lastData = data;
        // With null data, lastBytes is empty whatever length says.
        lastBytes = data ? std::string(reinterpret_cast<const char*>(data), length) : std::string();
        lastText = text;
        // Null data logs "null" and null text logs "(null)". The call always answers 0.
        log_.Add("AttachRes " + path + " " + (data ? "data" : "null") + " " +
                 std::to_string(length) + " '" + (text ? text : "(null)") + "' " +
                 std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
        return 0;
    }

  private:
    CallLog& log_;
};

}  // namespace quellon::testing
