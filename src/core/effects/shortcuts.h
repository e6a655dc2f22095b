// The user's shortcuts file: one line a shortcut, `NAME=KEYS` ("欢呼掌声=Ctrl+Alt+1"), where NAME
// is what FindAction takes and KEYS a key combination as the toolkit writes it. Lines that begin
// with '#' or ';' are comments. A line that means nothing (no '=', a name that is no button's,
// keys that are no combination) sets nothing and is kept as it is when the file is rewritten, so
// that a file written by a later version, or by hand, loses nothing.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app/locations.h"
#include "core/app/ports.h"
#include "core/effects/actions.h"

namespace quellon {

inline constexpr std::string_view kShortcutsFileName = "shortcuts.ini";

struct Shortcut {
    Action action;
    std::string keys;  // as `KeyReader` writes them
    friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

// The keys of a line in the toolkit's own writing, or "" when they name no combination.
using KeyReader = std::function<std::string(std::string_view keys)>;

// The shortcuts in the file's order. Where two lines give one action keys, or two actions the
// same keys, the first line holds and the later one sets nothing.
std::vector<Shortcut> ReadShortcuts(std::string_view text, const KeyReader& read);

// The file with `action`'s keys set to `keys`, or its line removed when `keys` is empty: the
// first line of the action is rewritten where it stands (a new one goes at the end) and its
// later lines are dropped; every other line stays as it was, with the file's own line ends.
std::string WithShortcut(std::string_view text, const Action& action, std::string_view keys);

// The action that already has `keys` among `shortcuts`, other than `except`; nullptr when none.
const Shortcut* HolderOf(const std::vector<Shortcut>& shortcuts, std::string_view keys,
                         const Action& except);

// The file itself, in the user's data folder. Both touch the file: call them on a worker, never
// on the window's thread.

// The file's text: "" when there is none; nullopt when something stands there that cannot be
// read (then it is never written over).
std::optional<std::string> LoadShortcutsFile(const ProgramFolders& dir, const FileSystem& files);

// Sets `action`'s keys (clears them when `keys` is empty) in the file as it is now, under the
// lock that other copies take, and writes it whole to a new file renamed into place. The
// file's text afterwards; nullopt when it could not be read or written, and then it is as it was.
std::optional<std::string> SaveShortcut(const ProgramFolders& dir, FileSystem& files,
                                        const Action& action, std::string_view keys);

}  // namespace quellon
