#include "core/app/locations.h"

#include "core/musiclist/musiclist.h"
#include "core/skins/skins.h"

namespace quellon {
namespace {

std::vector<std::string> ClipDirsOf(const std::string& programDir, const std::string& dataDir,
                                    const PathRules& rules) {
    std::vector<std::string> dirs;
    if (!programDir.empty()) dirs.push_back(programDir);
    if (!dataDir.empty() && dataDir != programDir) dirs.push_back(dataDir);
    if (programDir.empty()) return dirs;
    // The default set: in its own folder beside the program (a zip, a tar.gz, the installer, a
    // build), or where a system install puts shared data (/usr/bin/quellon's in
    // /usr/share/quellon/clips).
    dirs.push_back(ProgramFilePath(programDir, kDefaultClipFolder, rules));
    if (rules.separator == '/') {
        const std::string prefix = FolderOf(programDir, rules);
        dirs.push_back((prefix == "/" ? "" : prefix) + std::string(kSystemClipFolder));
    }
    return dirs;
}

}  // namespace

Locations FindLocations(const FolderFacts& facts, const PathRules& rules) {
    Locations where;
    where.clipDirs = ClipDirsOf(facts.programDir, facts.dataDir, rules);
    // A program folder the user may not write holds the administrator's clips, never theirs.
    where.myClipDir =
        !facts.programDir.empty() && facts.programDirWritable ? facts.programDir : facts.dataDir;
    if (facts.programDir.empty()) return where;
    const std::string programList = ProgramFilePath(facts.programDir, kMusicListFileName, rules);

    if (facts.programDirWritable) {
        where.listRead = where.listWrite = programList;
        where.listWriteMode = ListWrite::Replace;
        where.kitPath = ProgramFilePath(facts.programDir, kSkinKitFileName, rules);
        return where;
    }

    // A list this user may write stays the list, wherever it stands (an admin's shared list
    // in a folder only the admin may change): no new file can be made beside it.
    const bool sharedList = facts.programListExists && facts.programListWritable;
    if (facts.dataDir.empty()) {
        // Nowhere of the user's own: what the program folder holds is shown, and only a list
        // the user may write takes changes.
        if (facts.programListExists) where.listRead = programList;
        if (sharedList) {
            where.listWrite = programList;
            where.listWriteMode = ListWrite::InPlace;
        }
        return where;
    }

    where.kitPath = ProgramFilePath(facts.dataDir, kSkinKitFileName, rules);
    where.makeDataDir = !facts.dataDirExists;
    if (sharedList) {
        where.listRead = where.listWrite = programList;
        where.listWriteMode = ListWrite::InPlace;
        return where;
    }
    const std::string dataList = ProgramFilePath(facts.dataDir, kMusicListFileName, rules);
    where.listWrite = dataList;
    where.listWriteMode = ListWrite::Replace;
    if (!facts.dataListExists && facts.programListExists) {
        // A read-only list beside the program (an admin's starting list) is shown until the
        // user's first change, which is made to a copy of it in the data folder.
        where.listRead = where.listStart = programList;
    } else {
        where.listRead = dataList;
    }
    return where;
}

std::vector<std::string> ClipDirs(const ProgramFolders& folders) {
    return ClipDirsOf(folders.Path(), folders.DataDir(), folders.Rules());
}

std::vector<std::string> DefaultClipDirs(const ProgramFolders& folders) {
    std::vector<std::string> dirs = ClipDirs(folders);
    std::erase_if(dirs, [&](const std::string& dir) {
        return dir == folders.Path() || dir == folders.DataDir();
    });
    return dirs;
}

}  // namespace quellon
