/*
 * Opens files for writing only where a regular file stands or nothing does, checking by name
 * before the open and by descriptor after it.
 */
#include "Programs/AsioHost/OutputFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

bool FitsOutputFile(const std::string& path, std::string* error)
{
    struct stat status = {};
    // A name that cannot be looked up passes here; the open then gives the reason.
    if (stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode))
        return true;
    *error = S_ISDIR(status.st_mode) ? "a folder" : "not a regular file";
    return false;
}

int OpenOutputFile(const std::string& path, std::string* error)
{
    if (!FitsOutputFile(path, error))
        return -1;
    // Without O_NONBLOCK, opening a FIFO that has no reader would wait.
    int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (file < 0)
    {
        *error = std::strerror(errno);
        return -1;
    }
    // What was put there meanwhile is held to the same rule.
    struct stat status = {};
    if (fstat(file, &status) != 0 || !S_ISREG(status.st_mode))
    {
        *error = "not a regular file";
        close(file);
        return -1;
    }
    // The flag served the open alone; the caller gets a blocking descriptor.
    fcntl(file, F_SETFL, fcntl(file, F_GETFL) & ~O_NONBLOCK);
    return file;
}
