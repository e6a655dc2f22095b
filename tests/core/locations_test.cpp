// Where the list, the kit and the clips live, for every combination a user can meet, under both
// systems' path rules.
#include "core/app/locations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fakes.h"

namespace quellon {
namespace {

using ::testing::ElementsAre;
using namespace quellon::testing;

// Where a file of the rule's answer lies: nowhere, beside the program, in the data folder.
enum class At { None, Program, Data };

struct System {
    const char* name;
    // A reference, so each row uses the shared rules object. The POSIX default set has two folders
    // and the Windows one has one.
    const PathRules& rules;
    std::string programDir, dataDir;
    std::vector<std::string> defaultSet;  // where the clips that come with the program lie
};

const System kSystems[] = {
    {"POSIX",
     kPosixPaths,
     "/opt/quellon",
     "/home/ann/.local/share/quellon",
     {"/opt/quellon/clips", "/opt/share/quellon/clips"}},
    {"Windows",
     kWindowsPaths,
     "C:\\Program Files\\Quellon",
     "C:\\Users\\ann\\AppData\\Roaming\\Quellon",
     {"C:\\Program Files\\Quellon\\clips"}},
};

// The user's own clips first, the default set last.
std::vector<std::string> ClipOrder(const System& sys, bool hasDataDir) {
    // For POSIX with a data folder this gives "/opt/quellon", "/home/ann/.local/share/quellon",
    // "/opt/quellon/clips" and "/opt/share/quellon/clips".
    std::vector<std::string> dirs{sys.programDir};
    if (hasDataDir) dirs.push_back(sys.dataDir);
    dirs.insert(dirs.end(), sys.defaultSet.begin(), sys.defaultSet.end());
    return dirs;
}

struct Case {
    const char* what;
    // The facts.
    bool programWritable, programList, programListWritable, hasDataDir, dataDirExists, dataList;
    // The answer.
    At read, write;
    ListWrite mode;
    At start, kit;
    bool makeDataDir;
    // A folder rather than a file, so it is compared with the bare directory.
    At myClips;  // where a user's own clip for a button goes
};

// Observed in these rows: makeDataDir is true only when the program folder is not writable, a data
// folder is known and it does not exist yet. ListWrite::None appears only when no data folder is
// known and the program list cannot be written. A starting list is named only when it is read from
// the program folder and written to the data folder.
const Case kCases[] = {
    // Portable use: everything beside the program, whatever the data folder holds.
    {"portable, no list yet", true, false, false, true, false, false,  //
     At::Program, At::Program, ListWrite::Replace, At::None, At::Program, false, At::Program},
    {"portable, a list", true, true, true, true, true, true,  //
     At::Program, At::Program, ListWrite::Replace, At::None, At::Program, false, At::Program},
    {"portable, a read-only list: refused as ever", true, true, false, true, true, false,  //
     At::Program, At::Program, ListWrite::Replace, At::None, At::Program, false, At::Program},
    {"portable, no data folder known", true, false, false, false, false, false,  //
     At::Program, At::Program, ListWrite::Replace, At::None, At::Program, false, At::Program},
    // Installed: the list and the kit in the user's data folder.
    {"installed, first start", false, false, false, true, false, false,  //
     At::Data, At::Data, ListWrite::Replace, At::None, At::Data, true, At::Data},
    {"installed, data folder there, no list yet", false, false, false, true, true, false,  //
     At::Data, At::Data, ListWrite::Replace, At::None, At::Data, false, At::Data},
    {"installed, the user's list", false, false, false, true, true, true,  //
     At::Data, At::Data, ListWrite::Replace, At::None, At::Data, false, At::Data},
    // An admin's starting list: shown, and copied at the first change.
    {"installed, a read-only starting list", false, true, false, true, false, false,  //
     At::Program, At::Data, ListWrite::Replace, At::Program, At::Data, true, At::Data},
    {"installed, a starting list once the user has their own", false, true, false, true, true,
     true,  //
     At::Data, At::Data, ListWrite::Replace, At::None, At::Data, false, At::Data},
    // An admin's shared list, writable by all in a folder that is not: written in place.
    {"installed, a shared list", false, true, true, true, false, false,  //
     At::Program, At::Program, ListWrite::InPlace, At::None, At::Data, true, At::Data},
    {"installed, a shared list beside the user's own", false, true, true, true, true, true,  //
     At::Program, At::Program, ListWrite::InPlace, At::None, At::Data, false, At::Data},
    // No data folder at all (no home): what the program folder offers, nothing written.
    {"installed, no data folder", false, false, false, false, false, false,  //
     At::None, At::None, ListWrite::None, At::None, At::None, false, At::None},
    {"installed, no data folder, a starting list", false, true, false, false, false, false,  //
     At::Program, At::None, ListWrite::None, At::None, At::None, false, At::None},
    {"installed, no data folder, a shared list", false, true, true, false, false, false,  //
     At::Program, At::Program, ListWrite::InPlace, At::None, At::None, false, At::None},
};

TEST(Locations, TheRuleForEveryFolderUnderBothSystems) {
    for (const System& sys : kSystems) {
        // Maps each At to a full path under the system's rules. At::None maps to the empty string,
        // which Locations uses for "nowhere".
        const auto path = [&](At at, std::string_view name) {
            switch (at) {
                case At::None:
                    return std::string();
                case At::Program:
                    return ProgramFilePath(sys.programDir, name, sys.rules);
                case At::Data:
                    return ProgramFilePath(sys.dataDir, name, sys.rules);
            }
            // Reached only for a value outside the enumerators.
            return std::string();
        };
        for (const Case& c : kCases) {
            FolderFacts facts;
            facts.programDir = sys.programDir;
            facts.programDirWritable = c.programWritable;
            facts.programListExists = c.programList;
            facts.programListWritable = c.programListWritable;
            // Without a data folder, dataDir stays empty, and that is how the rule learns none is
            // known.
            if (c.hasDataDir) facts.dataDir = sys.dataDir;
            facts.dataDirExists = c.dataDirExists;
            facts.dataListExists = c.dataList;

            const Locations where = FindLocations(facts, sys.rules);
            // The system name comes first so that a failure shows which path rules were in force.
            const std::string label = std::string(sys.name) + ": " + c.what;
            EXPECT_EQ(where.listRead, path(c.read, "music.ini")) << label;
            EXPECT_EQ(where.listWrite, path(c.write, "music.ini")) << label;
            EXPECT_EQ(where.listWriteMode, c.mode) << label;
            EXPECT_EQ(where.listStart, path(c.start, "music.ini")) << label;
            EXPECT_EQ(where.kitPath, path(c.kit, "SkinH_EL.dll")) << label;
            EXPECT_EQ(where.makeDataDir, c.makeDataDir) << label;
            // Clip folders depend only on whether a data folder is known, never on the list or
            // write flags.
            EXPECT_EQ(where.clipDirs, ClipOrder(sys, c.hasDataDir)) << label;
            const std::string myClips = c.myClips == At::Program ? sys.programDir
                                        : c.myClips == At::Data  ? sys.dataDir
                                                                 : "";
            EXPECT_EQ(where.myClipDir, myClips) << label;
        }
    }
}

TEST(Locations, AnUnknownProgramFolderWritesNothingAnywhere) {
    for (const System& sys : kSystems) {
        FolderFacts facts;
        facts.dataDir = sys.dataDir;
        // The data folder and its list both exist, yet with no program folder nothing is read or
        // written at all.
        facts.dataDirExists = facts.dataListExists = true;
        const Locations where = FindLocations(facts, sys.rules);
        EXPECT_EQ(where.listRead, "") << sys.name;
        EXPECT_EQ(where.listWrite, "") << sys.name;
        EXPECT_EQ(where.kitPath, "") << sys.name;
        // Without a program folder there is no default set, so the data folder is the only clip
        // folder.
        EXPECT_THAT(where.clipDirs, ElementsAre(sys.dataDir)) << sys.name;
        EXPECT_EQ(where.myClipDir, sys.dataDir) << sys.name;
    }
}

TEST(Locations, TheDefaultSetOfASystemInstallIsItsPrefixsSharedData) {
    struct Row {
        const char* programDir;
        std::vector<std::string> defaultSet;
    } rows[] = {
        {"/usr/bin", {"/usr/bin/clips", "/usr/share/quellon/clips"}},
        {"/usr/local/bin", {"/usr/local/bin/clips", "/usr/local/share/quellon/clips"}},
        {"/quellon", {"/quellon/clips", "/share/quellon/clips"}},
    };
    // The default set is the program folder's clips subfolder followed by the parent's
    // share/quellon/clips. For example "/usr/bin" gives "/usr/share/quellon/clips", and
    // "/quellon", whose parent is the root, gives "/share/quellon/clips".
    for (const Row& row : rows) {
        FolderFacts facts;
        // Only the program folder is set, so no data folder comes between it and the default set.
        facts.programDir = row.programDir;
        std::vector<std::string> want{row.programDir};
        want.insert(want.end(), row.defaultSet.begin(), row.defaultSet.end());
        EXPECT_EQ(FindLocations(facts, kPosixPaths).clipDirs, want) << row.programDir;
    }
}

}  // namespace
}  // namespace quellon
