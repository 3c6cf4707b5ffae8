/*
 * Reads skin files under two size limits, one for a single file and one for all files of a load,
 * and remembers a digest of each regular file read. ReadDocument passes Admit to the reader to
 * judge a file's size, and Admit adds it to the running load's total. A LoadScope must be alive
 * around the reads that are to be counted together. Both the total and the digests are static
 * state without a lock.
 */
#include "ZIZizuzorir/ControlBase/SkinFileRead.h"

#include "ZIZizuzorir/ControlBase/SkinLimits.h"
#include "ZIZizuzorir/Utilities/Storage/RegularFileRead.h"
#include "ZIZizuzorir/Utilities/Storage/ResourceLoader.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <filesystem>
#include <functional>
#include <map>
#include <new>
#include <string_view>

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

// The file's size within the bound of a skin file and what the running load has left.
bool Admit(uint64_t size, std::string& reason)
{
    if (size > SkinLimits::kMaxFileBytes)
    {
        reason = "larger than " + std::to_string(SkinLimits::kMaxFileBytes) + " bytes";
        return false;
    }
    LoadCount& load = Current();
    // Compared with the remainder, since a sum could overflow. The total never passes the limit,
    // so the subtraction cannot wrap: with 70 of 100 used, 30 more are admitted and 31 refused.
    if (load.active && size > SkinLimits::kMaxLoadBytes - load.bytes)
    {
        reason = "the skin files read exceed " + std::to_string(SkinLimits::kMaxLoadBytes) + " bytes together";
        return false;
    }
    load.bytes += load.active ? size : 0;
    return true;
}

// The digest of each file read, by its key.
std::map<std::string, FileDigest>& ReadFiles()
{
    static std::map<std::string, FileDigest> files;
    return files;
}
}

FileDigest DigestOf(const void* bytes, size_t size)
{
    // std::hash need only be stable within one run of the program, so a digest is not fit to be
    // stored.
    return {size, std::hash<std::string_view>()(std::string_view(static_cast<const char*>(bytes), size))};
}

std::string DigestKey(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    // Makes "a/../b.skn" and "b.skn" one key. This works on the text alone, so a link and its
    // target keep separate keys.
    return (error ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

bool LastRead(const std::string& path, FileDigest& read)
{
    const auto found = ReadFiles().find(DigestKey(path));
    if (found == ReadFiles().end())
        return false;
    read = found->second;
    return true;
}

bool ReadDocument(const StringW& path, const char16_t* resourceType, std::vector<uint8_t>& bytes, std::string& reason)
{
    bytes.clear();
    bool read = false;
    try
    {
        // A "::" name goes to the resource loader: it adds nothing to the load's total and leaves
        // no digest for LastRead.
        if (path.StartsWith(StringW(u"::")))
        {
            read = LoadFileOrResource(path, StringW(resourceType), SkinLimits::kMaxFileBytes, bytes) >= 0;
            if (!read)
                reason = "not found";
        }
        else if ((read = ReadRegularFile(path, &Admit, bytes, reason)))
            ReadFiles()[DigestKey(path.ToNarrow().GetString())] = DigestOf(bytes.data(), bytes.size());
    }
    catch (const std::bad_alloc&)
    {
        // Swapping with an empty vector gives the memory back, which clear() would not do.
        std::vector<uint8_t>().swap(bytes);
        reason = "out of memory";
    }
    if (!read)
        std::vector<uint8_t>().swap(bytes);
    return read;
}

LoadScope::LoadScope() : mOutermost(!Current().active)
{
    // An inner scope finds a load active and leaves the count alone, so nested loads share one
    // total, and only the outermost scope resets it.
    if (mOutermost)
        Current() = LoadCount{true, 0};
}

LoadScope::~LoadScope()
{
    if (mOutermost)
        Current() = LoadCount{};
}
}
