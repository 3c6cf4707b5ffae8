#include "ZIZizuzorir/Utilities/Storage/ResourceLoader.h"

#include "Platform/Files/CrtFiles.h"
#include "Platform/Files/GlobalMemory.h"
#include "Platform/Files/Resources.h"
#include "ZIZizuzorir/Utilities/Storage/StringT.h"
#include "ZIZizuzorir/Utilities/Storage/VXFile.h"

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

// The whole content of an existing file; false (bytes empty) when it cannot be read.
bool ReadWholeFile(const StringW& path, std::vector<uint8_t>& bytes)
{
    if (!File::Exists(path))
        return false;
    int fd = -1;
    if (_wsopen_s(&fd, path.GetString(), _O_RDONLY | _O_BINARY, _SH_DENYNO, 0) != 0)
        return false;
    struct _stat64 status;
    bool read = _fstat64(fd, &status) == 0;
    if (read)
    {
        bytes.resize(static_cast<size_t>(status.st_size));
        size_t done = 0;
        while (read && done < bytes.size())
        {
            int count = _read(fd, bytes.data() + done, static_cast<unsigned int>(bytes.size() - done));
            read = count > 0; // a file that shrank meanwhile is not read whole either
            done += read ? static_cast<size_t>(count) : 0;
        }
    }
    _close(fd);
    if (!read)
        bytes.clear();
    return read;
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
