/*
 * Reads a whole regular file into memory, or gives a short phrase saying why it could not. Read
 * opens the path, checks the kind of file, asks `admit` about the size, and only then allocates
 * and reads. The public functions wrap it: one leaves the bytes empty on any failure, the other
 * supplies an `admit` that compares the size with a limit.
 */
#include "ZIZizuzorir/Utilities/Storage/RegularFileRead.h"

#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace VX
{
namespace
{
std::string KindOf(mode_t mode)
{
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISDIR(mode))
        return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a file";
}

// Closes the descriptor however the read ends.
struct Descriptor
{
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            close(fd);
    }
};

bool Read(const StringW& path, const std::function<bool(uint64_t, std::string&)>& admit, std::vector<uint8_t>& bytes,
          std::string& reason, bool followLink)
{
    // Never blocks on the open (a FIFO without a writer) nor makes a terminal the process's.
    Descriptor file{open(path.ToNarrow().GetString(),
                         O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW))};
    if (file.fd < 0)
    {
        // With O_NOFOLLOW, open reports a link as the last path component with ELOOP, so the
        // wording for that error depends on followLink.
        reason = errno == ENOENT                 ? "not found"
                 : errno == ELOOP && !followLink ? "a link, not a regular file"
                 : errno == ELOOP                ? "a loop of links"
                                                 : std::string("cannot be opened: ") + std::strerror(errno);
        return false;
    }
    struct stat status;
    // Asks the open descriptor, not the path, so kind and size belong to the file being read even
    // if the path is replaced meanwhile.
    if (fstat(file.fd, &status) != 0)
    {
        reason = std::string("cannot be read: ") + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(status.st_mode))
    {
        reason = KindOf(status.st_mode) + ", not a regular file";
        return false;
    }
    const uint64_t size = static_cast<uint64_t>(status.st_size);
    // A refusal comes before the buffer is sized, so it costs no memory; `admit` supplies the
    // reason itself.
    if (!admit(size, reason))
        return false;
    bytes.resize(static_cast<size_t>(size));
    size_t done = 0;
    // One read may deliver less than asked: of 10 bytes, 6 may come first, then 4 are asked for at
    // offset 6. A file that grows meanwhile is read only up to the admitted size, and an empty one
    // succeeds without a read.
    while (done < bytes.size())
    {
        const ssize_t count = read(file.fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before the size fstat gave.
        if (count <= 0)
        {
            reason = count < 0 ? std::string("cannot be read: ") + std::strerror(errno) : "shrank while it was read";
            return false;
        }
        done += static_cast<size_t>(count);
    }
    return true;
}
}

bool ReadRegularFile(const StringW& path, const std::function<bool(uint64_t size, std::string& reason)>& admit,
                     std::vector<uint8_t>& bytes, std::string& reason, bool followLink)
{
    bytes.clear();
    if (Read(path, admit, bytes, reason, followLink))
        return true;
    // Swapping with a temporary also releases the memory of a partial read, which clear() would
    // keep as capacity.
    std::vector<uint8_t>().swap(bytes);
    return false;
}

bool ReadRegularFile(const StringW& path, uint64_t maxBytes, std::vector<uint8_t>& bytes, std::string& reason)
{
    return ReadRegularFile(
        path,
        [maxBytes](uint64_t size, std::string& why) {
            // The limit is inclusive: with 4096, a file of 4096 bytes passes and one of 4097 is
            // refused.
            if (size <= maxBytes)
                return true;
            why = LargerThan(maxBytes);
            return false;
        },
        bytes, reason);
}

std::string LargerThan(uint64_t maxBytes)
{
    return "larger than " + std::to_string(maxBytes) + " bytes";
}
}
