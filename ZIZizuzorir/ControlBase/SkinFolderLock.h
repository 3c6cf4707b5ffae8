#pragma once
// The lock of a skin folder for a commit of its files: while one program (a save, the editor's
// export, the generator, a load finishing a killed commit) holds it, another is refused at once,
// naming the holder, rather than writing into the same folder at the same moment. It is an
// advisory lock (flock) on the hidden file ".skin-commit.lock" in the folder, which the holder
// removes when it lets go, so that a folder is left without it; the kernel lets go for a program
// that dies. The file is opened for reading alone (the lock of a folder shared with others of
// another account works on a file one of them made), never through a link, and never blocks on
// a FIFO planted in its place.
#include <filesystem>
#include <new>
#include <string>

namespace VX
{
class SkinFolderLock
{
public:
    static constexpr const char* kFileName = ".skin-commit.lock";

    // Locks the folder, which must exist. Raises with the reason: the folder is being written by
    // another program ("<name> (process <pid>)" when it can be told), or the lock file cannot be
    // made or opened.
    explicit SkinFolderLock(const std::filesystem::path& folder);
    // Takes the lock when no other program holds it: Held() says whether it did. Raises as above
    // when the lock file cannot be made or opened.
    SkinFolderLock(const std::filesystem::path& folder, std::nothrow_t);
    ~SkinFolderLock();
    SkinFolderLock(const SkinFolderLock&) = delete;
    SkinFolderLock& operator=(const SkinFolderLock&) = delete;

    bool Held() const { return mFile >= 0; }

private:
    // The holder in words, or "" when the lock was taken.
    std::string Take(const std::filesystem::path& folder);

    std::filesystem::path mPath;
    int mFile = -1;
};
}
