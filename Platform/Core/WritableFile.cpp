/*
 * Tests whether a path can be written by opening it, writing no data.
 */
#include "Platform/Core/WritableFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Platform
{
bool CanWriteFile(const std::string& path, std::string* error)
{
    bool made = true;
    // O_EXCL tells a file made here, to be removed again, from an existing one.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST)
    {
        made = false;
        fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    }
    if (fd < 0)
    {
        *error = std::strerror(errno);
        return false;
    }
    close(fd);
    if (made)
        unlink(path.c_str());
    return true;
}
}
