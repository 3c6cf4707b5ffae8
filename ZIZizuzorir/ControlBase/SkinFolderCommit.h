#pragma once
// A commit of files into a skin folder: after any failure, any kill of the program and beside any
// other writer, the folder holds all its old files or all the new ones. The folder is locked for
// the commit (SkinFolderLock: a second writer is refused, naming the first); what a killed commit
// left is finished or put back first (SkinCommitRecord); the record of the commit is on the disk
// before anything changes; each file the commit replaces or removes is moved aside, beside
// itself, before its new file is renamed into its place, and removed only once every new file is
// in place and the record says so. A failure before that puts everything back.
//
// The caller names the files (`Write`, `Remove`), `Begin`s, makes the folders the files lack and
// stages the new files (StagedTextFile), and `Apply`s them; on a failure it calls `RollBack`.
#include "ZIZizuzorir/ControlBase/SkinCommitRecord.h"
#include "ZIZizuzorir/ControlBase/SkinFolderLock.h"

#include <filesystem>
#include <string>
#include <vector>

namespace VX
{
class StagedTextFile;

class SkinFolderCommit
{
public:
    // Locks the folder, which must exist, and finishes or puts back what a killed commit left in
    // it. Raises with the reason (another program writing into the folder; a record that is not
    // taken or cannot be acted on), nothing written.
    explicit SkinFolderCommit(const std::filesystem::path& folder);
    // A commit begun and neither applied nor rolled back is rolled back.
    ~SkinFolderCommit();
    SkinFolderCommit(const SkinFolderCommit&) = delete;
    SkinFolderCommit& operator=(const SkinFolderCommit&) = delete;

    // A file the commit writes, or removes, by its absolute path below the folder.
    void Write(const std::filesystem::path& path);
    void Remove(const std::filesystem::path& path);
    // Writes the record: from here on a kill is put back by the next load or save. The folders
    // the files lack are noted in it, for the caller to make. Raises with the reason.
    void Begin();
    // Moves each file replaced or removed aside and renames the staged files (one for each
    // written file, in the order they were named) into their places, then marks the commit done
    // and removes what was kept aside and the record. Raises "<file>: failed to write file: ..."
    // (the file below the folder) when a move fails; the caller then rolls back.
    void Apply(std::vector<StagedTextFile>& staged);
    // Puts back what Begin and Apply changed, removing the new files, the folders made and the
    // record: "" when the folder is as it was, else what could not be put back (the record then
    // stays, for the next load or save to finish).
    std::string RollBack() noexcept;

private:
    std::filesystem::path Below(const std::filesystem::path& path) const;

    std::filesystem::path mFolder;
    SkinFolderLock mLock;
    SkinCommitRecord mRecord;
    bool mBegun = false;
};

// Finishes or puts back what a killed commit left in the folder, when no other program is
// writing into it (a load's first step). "" when nothing was left or all is put right, else why
// not.
std::string RecoverSkinFolder(const std::filesystem::path& folder);
}
