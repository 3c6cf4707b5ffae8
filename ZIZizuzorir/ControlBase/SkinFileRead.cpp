#include "ZIZizuzorir/ControlBase/SkinFileRead.h"

#include "ZIZizuzorir/ControlBase/SkinLimits.h"
#include "ZIZizuzorir/Utilities/Storage/ResourceLoader.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace VX::SkinFiles
{
namespace
{
// The bytes the running load has read; none outside a load.
struct LoadCount
{
    bool active = false;
    uint64_t bytes = 0;
};

LoadCount& Current()
{
    static LoadCount count;
    return count;
}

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

bool ReadRegularFile(const StringW& path, std::vector<uint8_t>& bytes, std::string& reason)
{
    // Never blocks on the open (a FIFO without a writer) nor makes a terminal the process's.
    Descriptor file{open(path.ToNarrow().GetString(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
    if (file.fd < 0)
    {
        reason = errno == ENOENT ? "not found" : std::string("cannot be opened: ") + std::strerror(errno);
        return false;
    }
    struct stat status;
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
    if (size > SkinLimits::kMaxFileBytes)
    {
        reason = "larger than " + std::to_string(SkinLimits::kMaxFileBytes) + " bytes";
        return false;
    }
    LoadCount& load = Current();
    if (load.active && size > SkinLimits::kMaxLoadBytes - load.bytes)
    {
        reason = "the skin files read exceed " + std::to_string(SkinLimits::kMaxLoadBytes) + " bytes together";
        return false;
    }
    bytes.resize(static_cast<size_t>(size));
    size_t done = 0;
    while (done < bytes.size())
    {
        const ssize_t count = read(file.fd, bytes.data() + done, bytes.size() - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
        {
            reason = count < 0 ? std::string("cannot be read: ") + std::strerror(errno) : "shrank while it was read";
            return false;
        }
        done += static_cast<size_t>(count);
    }
    if (load.active)
        load.bytes += size;
    return true;
}
}

bool ReadDocument(const StringW& path, const char16_t* resourceType, std::vector<uint8_t>& bytes, std::string& reason)
{
    bytes.clear();
    bool read = false;
    try
    {
        if (path.StartsWith(StringW(u"::")))
        {
            read = LoadFileOrResource(path, StringW(resourceType), bytes) >= 0;
            if (!read)
                reason = "not found";
        }
        else
            read = ReadRegularFile(path, bytes, reason);
    }
    catch (const std::bad_alloc&)
    {
        std::vector<uint8_t>().swap(bytes);
        reason = "out of memory";
    }
    if (!read)
        std::vector<uint8_t>().swap(bytes);
    return read;
}

LoadScope::LoadScope() : mOutermost(!Current().active)
{
    if (mOutermost)
        Current() = LoadCount{true, 0};
}

LoadScope::~LoadScope()
{
    if (mOutermost)
        Current() = LoadCount{};
}
}
