#include "ZIZizuzorir/Utilities/Storage/StagedTextFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VX
{
namespace
{
// "failed to write file" and the system's cause, of `error` (an errno value).
[[noreturn]] void FailToWrite(int error)
{
    throw std::runtime_error(std::string("failed to write file: ") + std::strerror(error));
}

// 0, or the errno value of the failure.
int WriteAll(int fd, const std::string& text)
{
    size_t written = 0;
    while (written < text.size())
    {
        ssize_t count = write(fd, text.data() + written, text.size() - written);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return errno;
        if (count == 0)
            return ENOSPC;
        written += size_t(count);
    }
    return 0;
}
}

StagedTextFile::StagedTextFile(const std::string& path, const std::string& text, std::optional<mode_t> permissions)
    : mPath(path)
{
    // A name taken meanwhile by someone else is never opened: another one is drawn.
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        mTemporary = path + "." + RandomFileTag() + ".saving";
        // The permissions a new file gets from the process's mask, as the file would.
        fd = open(mTemporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
    {
        const int error = errno;
        mTemporary.clear();
        FailToWrite(error);
    }
    struct stat created = {};
    int error = fstat(fd, &created) == 0 ? 0 : errno;
    mDevice = created.st_dev;
    mInode = created.st_ino;
    if (error == 0 && permissions && fchmod(fd, *permissions) != 0)
        error = errno;
    if (error == 0)
        error = WriteAll(fd, text);
    // On the disk before it can replace the file: a crash of the system after the rename finds
    // the new bytes or the old file, never an empty one.
    if (error == 0 && fsync(fd) != 0)
        error = errno;
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
    {
        Discard();
        FailToWrite(error);
    }
}

StagedTextFile::~StagedTextFile()
{
    Discard();
}

StagedTextFile::StagedTextFile(StagedTextFile&& other) noexcept
    : mPath(std::move(other.mPath)), mTemporary(std::move(other.mTemporary)), mDevice(other.mDevice),
      mInode(other.mInode)
{
    other.mTemporary.clear();
}

void StagedTextFile::Commit(bool syncFolder)
{
    if (mTemporary.empty() || rename(mTemporary.c_str(), mPath.c_str()) != 0)
    {
        const int error = mTemporary.empty() ? EINVAL : errno;
        Discard();
        FailToWrite(error);
    }
    mTemporary.clear();
    // The rename on the disk as well: without it a crash of the system may bring back the old
    // file, which is whole.
    if (syncFolder)
    {
        const size_t slash = mPath.find_last_of('/');
        SyncFolder(slash == std::string::npos ? "." : slash == 0 ? "/" : mPath.substr(0, slash));
    }
}

void StagedTextFile::Discard() noexcept
{
    if (mTemporary.empty())
        return;
    struct stat now = {};
    if (lstat(mTemporary.c_str(), &now) == 0 && S_ISREG(now.st_mode) && now.st_dev == mDevice && now.st_ino == mInode)
        unlink(mTemporary.c_str());
    mTemporary.clear();
}

std::string RandomFileTag()
{
    unsigned char bytes[6] = {};
    size_t filled = 0;
    while (filled < sizeof(bytes))
    {
        ssize_t got = getrandom(bytes + filled, sizeof(bytes) - filled, 0);
        if (got < 0 && errno != EINTR)
            FailToWrite(errno);
        filled += got > 0 ? size_t(got) : 0;
    }
    char text[2 * sizeof(bytes) + 1];
    for (size_t i = 0; i < sizeof(bytes); ++i)
        std::snprintf(text + 2 * i, 3, "%02x", bytes[i]);
    return text;
}

bool StagedTextFile::IsTemporaryName(const std::string& fileName, const std::string& name)
{
    static const std::string suffix = ".saving";
    const size_t tagLength = 12;
    if (name.size() != fileName.size() + 1 + tagLength + suffix.size() ||
        name.compare(0, fileName.size(), fileName) != 0 || name[fileName.size()] != '.' ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return false;
    const std::string tag = name.substr(fileName.size() + 1, tagLength);
    return tag.find_first_not_of("0123456789abcdef") == std::string::npos;
}

void SyncFolder(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    fsync(fd);
    close(fd);
}
}
