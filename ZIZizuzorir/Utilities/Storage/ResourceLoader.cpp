#include "ZIZizuzorir/Utilities/Storage/ResourceLoader.h"

#include "Platform/Files/GlobalMemory.h"
#include "Platform/Files/Resources.h"
#include "ZIZizuzorir/Utilities/Storage/RegularFileRead.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"

#include <cstring>

namespace VX
{
HINSTANCE__* ResourceModule = nullptr;

namespace
{
// "::skin.main json" names the resource SKIN_MAIN_JSON; null for any other path.
bool ResourceName(const StringW& path, StringW* name)
{
    if (!path.StartsWith(StringW(u"::")))
        return false;
    *name = path.Mid(2).ToUpper();
    name->ReplaceChars(u". ", u'_');
    return true;
}

// The whole content of a regular file; false (bytes empty) when it cannot be read or is no
// regular file (a FIFO at an image's path must not hang the program).
bool ReadWholeFile(const StringW& path, std::vector<uint8_t>& bytes)
{
    std::string reason;
    return ReadRegularFile(
        path, [](uint64_t, std::string&) { return true; }, bytes, reason);
}
}

HRESULT LoadResource(const StringW& name, const StringW& type, const void** data, uint32_t* length)
{
    HRSRC resource = FindResourceW(ResourceModule, name.GetString(), type.GetString());
    if (!resource)
        return E_FAIL;
    DWORD size = SizeofResource(ResourceModule, resource);
    HGLOBAL loaded = size ? ::LoadResource(ResourceModule, resource) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes)
        return E_FAIL;
    *data = bytes;
    *length = size;
    return S_OK;
}

HRESULT LoadFileOrResource(const StringW& path, const StringW& type, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    StringW name;
    if (!ResourceName(path, &name))
        return ReadWholeFile(path, bytes) ? S_OK : E_FAIL;
    const void* data;
    uint32_t length;
    if (FAILED(LoadResource(name, type, &data, &length)))
        return E_FAIL;
    const auto* begin = static_cast<const uint8_t*>(data);
    bytes.assign(begin, begin + length);
    return S_OK;
}

HRESULT LoadFileOrResourceGlobal(const StringW& path, const StringW& type, void** block, uint32_t* length)
{
    *block = nullptr;
    *length = 0;
    std::vector<uint8_t> bytes;
    if (FAILED(LoadFileOrResource(path, type, bytes)))
        return E_FAIL;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!memory)
        return E_FAIL;
    if (!bytes.empty())
    {
        void* target = GlobalLock(memory);
        if (!target)
        {
            GlobalFree(memory);
            return E_FAIL;
        }
        std::memcpy(target, bytes.data(), bytes.size());
        GlobalUnlock(memory);
    }
    *block = memory;
    *length = static_cast<uint32_t>(bytes.size());
    return S_OK;
}
}
