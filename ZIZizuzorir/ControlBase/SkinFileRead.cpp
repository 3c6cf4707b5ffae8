#include "ZIZizuzorir/ControlBase/SkinFileRead.h"

#include "ZIZizuzorir/ControlBase/SkinLimits.h"
#include "ZIZizuzorir/Utilities/Storage/RegularFileRead.h"
#include "ZIZizuzorir/Utilities/Storage/ResourceLoader.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <new>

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
    if (load.active && size > SkinLimits::kMaxLoadBytes - load.bytes)
    {
        reason = "the skin files read exceed " + std::to_string(SkinLimits::kMaxLoadBytes) + " bytes together";
        return false;
    }
    load.bytes += load.active ? size : 0;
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
            read = LoadFileOrResource(path, StringW(resourceType), SkinLimits::kMaxFileBytes, bytes) >= 0;
            if (!read)
                reason = "not found";
        }
        else
            read = ReadRegularFile(path, &Admit, bytes, reason);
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
