/*
 * Loads the bytes behind one path argument, whether it names an embedded resource or a file on
 * disk. LoadFileOrResource lets ResourceName decide by the "::" prefix, then either copies the
 * resource found by LoadResource or hands the path and the size bound to ReadRegularFile.
 * LoadFileOrResourceGlobal runs the same path and copies the resulting vector into a global block.
 */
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
}

HRESULT LoadResource(const StringW& name, const StringW& type, const void** data, uint32_t* length)
{
    HRSRC resource = FindResourceW(ResourceModule, name.GetString(), type.GetString());
    if (!resource)
        return E_FAIL;
    DWORD size = SizeofResource(ResourceModule, resource);
    // A resource of size 0 is not loaded at all and ends in E_FAIL, so S_OK comes with at least
    // one byte. The leading "::" reaches the platform's function, which this function's own name
    // hides.
    HGLOBAL loaded = size ? ::LoadResource(ResourceModule, resource) : nullptr;
    const void* bytes = loaded ? LockResource(loaded) : nullptr;
    if (!bytes)
        return E_FAIL;
    *data = bytes;
    *length = size;
    return S_OK;
}

HRESULT LoadFileOrResource(const StringW& path, const StringW& type, uint64_t maxFileBytes, std::vector<uint8_t>& bytes,
                           std::string* reason)
{
    bytes.clear();
    std::string why;
    StringW name;
    if (!ResourceName(path, &name))
    {
        // A FIFO at an image's path must not hang the program, nor a sparse file of gigabytes
        // take its memory.
        const bool read = ReadRegularFile(path, maxFileBytes, bytes, why);
        if (!read && reason)
            *reason = why;
        return read ? S_OK : E_FAIL;
    }
    const void* data;
    uint32_t length;
    if (FAILED(LoadResource(name, type, &data, &length)))
    {
        if (reason)
            *reason = "not found";
        return E_FAIL;
    }
    const auto* begin = static_cast<const uint8_t*>(data);
    // `maxFileBytes` bounds files alone: a resource is copied at whatever size it has.
    bytes.assign(begin, begin + length);
    return S_OK;
}

HRESULT LoadFileOrResourceGlobal(const StringW& path, const StringW& type, uint64_t maxFileBytes, void** block,
                                 uint32_t* length)
{
    *block = nullptr;
    *length = 0;
    std::vector<uint8_t> bytes;
    if (FAILED(LoadFileOrResource(path, type, maxFileBytes, bytes)))
        return E_FAIL;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!memory)
        return E_FAIL;
    // An empty file still succeeds: the lock and the copy are passed over, and the caller gets a
    // block with length 0.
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
