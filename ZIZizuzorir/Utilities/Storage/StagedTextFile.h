#pragma once
// A file's new bytes written whole beside it before they replace it: a temporary file of a name
// no one can foresee, created in the file's folder by this object alone (never an existing file,
// never through a link planted there), renamed over the file on Commit. Until then the file is as
// it was; an object left uncommitted removes its temporary file, and only that file: whatever
// else comes to bear its name is left alone. A skin folder, or the programs' common settings
// folder, is shared with whoever can write into it, so a fixed temporary name would let them
// choose where the bytes go or what is deleted.
#include <optional>
#include <string>
#include <sys/types.h>

namespace VX
{
class StagedTextFile
{
public:
    // Writes the bytes into the temporary file, which has the permissions a new file gets from
    // the process's mask, or `permissions` when given. Raises "failed to write file" with the
    // cause.
    StagedTextFile(const std::string& path, const std::string& text, std::optional<mode_t> permissions = {});
    ~StagedTextFile();
    StagedTextFile(StagedTextFile&& other) noexcept;
    StagedTextFile(const StagedTextFile&) = delete;
    StagedTextFile& operator=(const StagedTextFile&) = delete;
    StagedTextFile& operator=(StagedTextFile&&) = delete;

    const std::string& GetPath() const { return mPath; }
    const std::string& GetTemporaryPath() const { return mTemporary; }
    // Renames the temporary file over the file. Raises "failed to write file" with the cause,
    // the temporary file removed. Once only.
    void Commit();

private:
    // Removes the temporary file when it is still the one this object made.
    void Discard() noexcept;

    std::string mPath;
    std::string mTemporary; // empty once committed or removed
    dev_t mDevice = 0;
    ino_t mInode = 0;
};

// A file's removal made in two steps, so that it can be taken back until the files written with
// it are in place: the file is first moved aside, beside itself, to a name no one can foresee
// (never over another file), and removed on Commit. An object left uncommitted moves the file
// back, unless a file has come to bear its name meanwhile.
class StagedRemoval
{
public:
    // Moves the file (a link is moved as a link) aside. Raises "failed to remove file" with the
    // cause.
    explicit StagedRemoval(const std::string& path);
    ~StagedRemoval();
    StagedRemoval(StagedRemoval&& other) noexcept;
    StagedRemoval(const StagedRemoval&) = delete;
    StagedRemoval& operator=(const StagedRemoval&) = delete;
    StagedRemoval& operator=(StagedRemoval&&) = delete;

    const std::string& GetPath() const { return mPath; }
    // Removes the file moved aside; a failure leaves it under its hidden name, which no load
    // reads. Once only.
    void Commit() noexcept;

private:
    std::string mPath;
    std::string mAside; // empty once committed or moved back
};
}
