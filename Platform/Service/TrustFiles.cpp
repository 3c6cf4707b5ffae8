/*
 * Reads the files that trust rests on and replaces files in one step. ReadWhole is the base:
 * ReadUnfollowed opens a path and hands it the descriptor, ReadPublicKey adds the exact key size,
 * and ReadTrustedKeys applies it to each key of a folder after checking ownership. Results reach
 * the caller's output only on success, while failures return false, from all but ReadWhole with a
 * text saying why. ReplaceFile is the writing side and shares no state with the readers.
 */
#include "Platform/Service/TrustFiles.h"

#include "Platform/Core/MachineRoot.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform
{
namespace
{
// The strict comparison wants something before the ending: "a.pub" matches ".pub", a file named
// just ".pub" does not.
bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}
}

bool ReadWhole(int fd, Bytes* content, size_t limit)
{
    struct stat info;
    // The size is checked before the buffer is allocated, so an oversized file costs no memory;
    // the negative test must precede the unsigned cast.
    if (fstat(fd, &info) != 0 || info.st_size < 0 || static_cast<uint64_t>(info.st_size) > limit)
        return false;
    Bytes read(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < read.size())
    {
        // Reading at an explicit offset starts at byte 0 wherever the descriptor's own position
        // stands, and leaves that position alone.
        ssize_t got = pread(fd, read.data() + done, read.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        // Zero here means the file has shrunk since fstat; a short read just goes round again.
        if (got <= 0)
            return false;
        done += static_cast<size_t>(got);
    }
    // A file that grew since fstat is not the file that was judged.
    char more;
    if (pread(fd, &more, 1, static_cast<off_t>(done)) != 0)
        return false;
    *content = std::move(read);
    return true;
}

bool ReadUnfollowed(const std::string& path, size_t limit, Bytes* content, std::string* reason)
{
    FileDescriptor file = OpenUnfollowed(AT_FDCWD, path, reason);
    if (file && !ReadWhole(file.Get(), content, limit))
    {
        *reason = "cannot be read whole (a regular file of at most " + std::to_string(limit) + " bytes)";
        return false;
    }
    return bool(file);
}

bool ReadPublicKey(const std::string& path, PublicKey* key, std::string* reason)
{
    Bytes content;
    if (!ReadUnfollowed(path, kPublicKeySize, &content, reason))
        return false;
    // Longer files already failed at the limit, so this catches the shorter ones.
    if (content.size() != kPublicKeySize)
    {
        *reason = "not a public key";
        return false;
    }
    std::copy(content.begin(), content.end(), key->begin());
    return true;
}

bool ReplaceFile(const std::string& path, const Bytes& content, mode_t mode, std::string* error)
{
    // Only a regular file is replaced: a renaming over a device, a FIFO or a link would remove
    // it (/dev/stdout given as the file, by root, would be gone for everyone).
    struct stat there;
    if (lstat(path.c_str(), &there) == 0 && !S_ISREG(there.st_mode))
    {
        *error = "cannot write " + path + ": not a regular file";
        return false;
    }
    // The new file lies in the same folder because rename replaces atomically only within one file
    // system.
    std::string temporary = path + ".XXXXXX";
    int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
    {
        *error = "cannot write beside " + path + ": " + std::strerror(errno);
        return false;
    }
    // mkostemp creates the file for its owner alone; fchmod sets the wanted mode exactly,
    // untouched by the umask.
    bool written = fchmod(fd, mode) == 0;
    for (size_t done = 0; written && done < content.size();)
    {
        ssize_t wrote = write(fd, content.data() + done, content.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        written = wrote > 0;
        done += written ? static_cast<size_t>(wrote) : 0;
    }
    // The content must reach the disk before the rename, or a crash could leave the name on an
    // incomplete file.
    written = written && fsync(fd) == 0;
    // Kept because close may overwrite errno before the message is built.
    int writeError = errno;
    written = close(fd) == 0 && written;
    if (written && rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    *error = "cannot write " + path + ": " + std::strerror(written ? errno : writeError);
    unlink(temporary.c_str());
    return false;
}

bool ReadTrustedKeys(const std::string& folder, std::vector<PublicKey>* keys, std::string* reason)
{
    int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0)
    {
        *reason = folder + ": " + (errno == ENOTDIR ? "not a folder" : OpenFailureText(errno));
        return false;
    }
    FileDescriptor folderFile(folderFd);
    struct stat info;
    std::string folderFault = fstat(folderFd, &info) == 0 ? OwnerFault(info, Owners::Root) : std::strerror(errno);
    if (!folderFault.empty())
    {
        *reason = folder + ": " + folderFault;
        return false;
    }
    // Read through a second descriptor: closedir closes the one it was given.
    DIR* entries = fdopendir(dup(folderFd));
    if (!entries)
    {
        *reason = folder + ": " + std::strerror(errno);
        return false;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(entries))
        if (EndsWith(entry->d_name, ".pub"))
            names.push_back(entry->d_name);
    closedir(entries);
    // readdir gives no fixed order; sorting makes the key order, and which faulty file is reported
    // first, repeatable.
    std::sort(names.begin(), names.end());

    std::vector<PublicKey> found;
    for (const std::string& name : names)
    {
        std::string fault;
        // Opened relative to the folder descriptor already judged, so renaming or replacing the
        // folder's path meanwhile changes nothing.
        FileDescriptor key = OpenUnfollowed(folderFd, name, &fault);
        if (key)
            fault = OwnershipFault(key.Get(), Owners::Root);
        Bytes content;
        if (fault.empty() && (!ReadWhole(key.Get(), &content, kPublicKeySize) || content.size() != kPublicKeySize))
            fault = "not a public key";
        if (!fault.empty())
        {
            *reason = folder + "/" + name + ": " + fault;
            // One bad entry refuses the whole folder, and the caller's list stays as it was.
            return false;
        }
        PublicKey publicKey;
        std::copy(content.begin(), content.end(), publicKey.begin());
        found.push_back(publicKey);
    }
    if (found.empty())
    {
        *reason = folder + ": no trusted key";
        return false;
    }
    *keys = std::move(found);
    return true;
}

std::string TrustedKeysFolder()
{
    return MachineRoot() + "/trusted-keys";
}

std::string KeySignaturePath(const std::string& program, const PublicKey& key)
{
    // Eight bytes give 16 hex digits plus the terminating zero. Each snprintf writes two digits
    // and a zero that the next overwrites: bytes 0a ff begin "0aff".
    char id[17];
    for (size_t i = 0; i < 8; ++i)
        std::snprintf(id + 2 * i, 3, "%02x", key[i]);
    return program + "." + id + ".sig";
}
}
