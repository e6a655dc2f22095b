// Where the program's own files live: the music list, the skin kit and the clips. One rule for
// every system; the OS layer only reports the facts it rests on.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/app/paths.h"
#include "core/app/ports.h"

namespace quellon {

// What stands in the two folders the program may use, and what this user may do there, as the
// system answers now.
struct FolderFacts {
    std::string programDir;            // empty when it cannot be known
    bool programDirWritable = false;   // a new file can be made in it
    bool programListExists = false;    // music.ini stands in the program folder
    bool programListWritable = false;  // ... and this user may write it
    std::string dataDir;               // the user's own data folder; empty when there is none
    bool dataDirExists = false;
    bool dataListExists = false;  // music.ini stands in the user's data folder
};

// How changes to the list reach its file.
enum class ListWrite {
    None,     // nowhere: Add and Delete change nothing
    Replace,  // a new file beside the list, renamed over it
    InPlace,  // the file rewritten where it stands: no new file can be made in its folder
};

struct Locations {
    std::string listRead;   // the list shown; empty when there is none
    std::string listWrite;  // where Add and Delete write; empty when nowhere
    ListWrite listWriteMode = ListWrite::None;
    // Set when the list shown is a starting list that the user may not change: the first change
    // is made to a copy of it at `listWrite`. Read it as the list before that change while
    // nothing stands at `listWrite`.
    std::string listStart;
    std::string kitPath;       // the kit file, written there when missing and loaded from there
    bool makeDataDir = false;  // the data folder must be made before the kit or the list is
                               // written there
    std::vector<std::string> clipDirs;  // looked up in this order
    // Where a user's own clip for a button is put: the first of `clipDirs` that is the user's,
    // so that it wins over the default set. Empty when the user has no such folder.
    std::string myClipDir;
};

// The rule. Portable use (a program folder this user may write) keeps everything beside the
// program. A list this user may write in a folder they may not (an admin's shared list) stays
// the list and is written in place. Otherwise the list and the kit live in the data folder,
// where a read-only list beside the program is the start of the user's own. Clips are looked
// up beside the program, then in the data folder, then in the default set. An unknown program
// folder means no kit and no list, rather than some other folder. A user's own clip goes beside
// the program in portable use, else to the data folder (made when missing, as for the kit).
Locations FindLocations(const FolderFacts& facts, const PathRules& rules);

// The program folder, and what the system says about it and the user's data folder.
class ProgramFolders : public ProgramDirectory {
  public:
    // The user's own data folder, whether it exists yet or not; empty when there is none.
    virtual std::string DataDir() const = 0;
    // Asked anew at each call.
    virtual FolderFacts Facts() const = 0;
    // Makes the data folder and the folders above it; true when it exists afterwards.
    virtual bool MakeDataDir() const = 0;
};

// The default set of clips that comes with the program: a folder beside it, and on a system
// install the shared data folder of its prefix.
inline constexpr std::string_view kDefaultClipFolder = "clips";
inline constexpr std::string_view kSystemClipFolder = "/share/quellon/clips";

// The folders clips are looked up in, in order: beside the program, then the data folder, then
// the default set; so the user's own clip of a name always wins. Asks the system nothing about
// them, so that any thread may call it.
std::vector<std::string> ClipDirs(const ProgramFolders& folders);
// Those of them that hold the default set, mastered to the set's loudness: all but the user's.
std::vector<std::string> DefaultClipDirs(const ProgramFolders& folders);

}  // namespace quellon
