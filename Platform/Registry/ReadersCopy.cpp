/*
 * Makes a readable snapshot of the registry database and builds the name it is opened by.
 * PublishReadersCopy takes the lock, and Publish then serializes the database in memory, marks the
 * image as one without a log, writes it under a temporary name and renames it over the old copy.
 * Any failure on the way comes back as text.
 */
#include "Platform/Registry/ReadersCopy.h"

#include "Platform/Access/AccessGroup.h"
#include "Platform/Core/FileDescriptor.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

namespace Platform
{
const char* const kReadersCopyName = "registry-copy.db";
const char* const kReadersCopyLockName = "registry-copy.lock";

namespace
{
// Bytes 18 and 19 of a database's header: 1 for a database read and written without SQLite's
// log, 2 for one in WAL mode. The copy is the former, so that its readers look for no log.
constexpr size_t kWriteVersionOffset = 18;

bool WriteAll(int fd, const unsigned char* data, size_t size)
{
    while (size > 0)
    {
        ssize_t written = write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        // A write may take only part of the data; the loop goes on from where it stopped.
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

std::string Publish(sqlite3* database, int folderFd)
{
    sqlite3_int64 size = 0;
    unsigned char* image = sqlite3_serialize(database, "main", &size, 0);
    if (!image)
        return "the store could not be read whole";
    // Both bytes, 18 and 19, must lie inside the image, so it needs at least 20.
    if (size > static_cast<sqlite3_int64>(kWriteVersionOffset + 1))
        image[kWriteVersionOffset] = image[kWriteVersionOffset + 1] = 1;
    // Only the owner writes in the folder, and the lock keeps its publications apart.
    const std::string fresh = std::string(kReadersCopyName) + ".new";
    // A leftover of an interrupted publication would make O_EXCL fail.
    unlinkat(folderFd, fresh.c_str(), 0);
    FileDescriptor file{OpenRegularFileAt(folderFd, fresh, O_WRONLY | O_CREAT | O_EXCL, 0600)};
    bool written = file && WriteAll(file.Get(), image, static_cast<size_t>(size));
    // Saved at once, since the calls that follow may change errno before the message is built.
    int error = errno;
    sqlite3_free(image);
    if (!written)
    {
        unlinkat(folderFd, fresh.c_str(), 0);
        return std::string("cannot write ") + fresh + ": " + std::strerror(error);
    }
    file = FileDescriptor();
    GiveToAccessGroup(folderFd, fresh, 0640);
    if (renameat(folderFd, fresh.c_str(), folderFd, kReadersCopyName) != 0)
    {
        error = errno;
        unlinkat(folderFd, fresh.c_str(), 0);
        return std::string("cannot put the copy in place: ") + std::strerror(error);
    }
    return {};
}
}

std::string PublishReadersCopy(sqlite3* database, int folderFd, int lockFd)
{
    while (flock(lockFd, LOCK_EX) != 0)
        if (errno != EINTR)
            return std::string("cannot take the copy's lock: ") + std::strerror(errno);
    std::string problem = Publish(database, folderFd);
    // Still under the lock, so this cannot remove a copy that another writer has just published.
    if (!problem.empty())
        unlinkat(folderFd, kReadersCopyName, 0);
    flock(lockFd, LOCK_UN);
    return problem;
}

std::string ReadersCopyUri(const std::string& path)
{
    std::string uri = "file:";
    for (char c : path)
    {
        // In a URI '?' starts the parameters, '#' the fragment and '%' an escape: "/a?b" becomes
        // "file:/a%3Fb?immutable=1".
        if (c == '%' || c == '?' || c == '#')
        {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            uri += escaped;
        }
        else
            uri += c;
    }
    return uri + "?immutable=1";
}
}
