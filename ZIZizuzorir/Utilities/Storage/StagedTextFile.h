#pragma once
// A file's new bytes written whole beside it before they replace it: a temporary file of a name
// no one can foresee, created in the file's folder by this object alone (never an existing file,
// never through a link planted there), put on the disk (synced), and renamed over the file on
// Commit, which syncs the folder too where it can. Until then the file is as it was, and a crash
// of the system after a commit finds the new bytes or the old file, never an empty one. An object
// left uncommitted removes its temporary file, and only that file: whatever else comes to bear
// its name is left alone. A skin folder, or the programs' common settings folder, is shared with
// whoever can write into it, so a fixed temporary name would let them choose where the bytes go
// or what is deleted.
#include <optional>
#include <string>
#include <sys/types.h>

namespace VX
{
class StagedTextFile
{
public:
    // Writes the bytes into the temporary file and syncs it; the file has the permissions a new
    // file gets from the process's mask, or `permissions` when given. Raises "failed to write
    // file" with the cause.
    StagedTextFile(const std::string& path, const std::string& text, std::optional<mode_t> permissions = {});
    ~StagedTextFile();
    StagedTextFile(StagedTextFile&& other) noexcept;
    StagedTextFile(const StagedTextFile&) = delete;
    StagedTextFile& operator=(const StagedTextFile&) = delete;
    StagedTextFile& operator=(StagedTextFile&&) = delete;

    // Whether `name` is the name of a temporary file of the file `fileName` (a name alone,
    // without its folder): "<fileName>.<tag>.saving".
    static bool IsTemporaryName(const std::string& fileName, const std::string& name);

    const std::string& GetPath() const { return mPath; }
    const std::string& GetTemporaryPath() const { return mTemporary; }
    // Renames the temporary file over the file, and syncs the folder unless `syncFolder` is
    // false (a caller that renames several files into one folder syncs it once). Raises "failed
    // to write file" with the cause, the temporary file removed. Once only.
    void Commit(bool syncFolder = true);

private:
    // Removes the temporary file when it is still the one this object made.
    void Discard() noexcept;

    std::string mPath;
    std::string mTemporary; // empty once committed or removed
    dev_t mDevice = 0;
    ino_t mInode = 0;
};

// Twelve hexadecimal digits from the kernel's random source, for a name nobody can foresee.
// Raises "failed to write file" when the source fails.
std::string RandomFileTag();

// Puts the folder's entries (a rename made in it) on the disk, as far as the file system can: a
// folder that cannot be opened or synced is passed over, the files' own bytes being synced.
void SyncFolder(const std::string& folder);
}
