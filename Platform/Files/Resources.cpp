/*
 * Records the resources of loaded modules and finds them by type and name. A ResourceRegistrar
 * adds an entry under the module whose segments hold its data, as the dynamic loader lists them,
 * and takes it out when destroyed. FindResourceW gives out the entry's own address as the HRSRC;
 * SizeofResource and LoadResource read through it without the lock, so it may be used only while
 * its registrar lives.
 */
#include "Platform/Files/Resources.h"
#include "Platform/Core/WinError.h"

#include <link.h>
#include <list>
#include <map>
#include <mutex>
#include <string>

namespace
{
struct Resource
{
    std::u16string Type; // upper case
    std::u16string Name; // upper case
    // Lies in the module and is not owned; also the key by which the registrar removes the entry.
    const void* Data;
    uint32_t Size;
};

struct Table
{
    std::mutex Lock;
    std::map<HMODULE, std::list<Resource>> Modules; // handed out by address: a list never moves them
};

// Never destroyed: registrars of libraries may run after the program's static objects went.
Table& Resources()
{
    // Made on first use, so it is there for registrars in whatever order static objects are built.
    static Table* table = new Table;
    return *table;
}

std::u16string Upper(const char16_t* text)
{
    std::u16string upper = text ? text : u"";
    for (char16_t& c : upper)
        if (c >= u'a' && c <= u'z')
            c = static_cast<char16_t>(c - u'a' + u'A');
    return upper;
}

// A module's address: the lowest address of its loaded segments.
uintptr_t ModuleBase(const dl_phdr_info* info)
{
    uintptr_t lowest = UINTPTR_MAX;
    for (int i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_LOAD && info->dlpi_phdr[i].p_vaddr < lowest)
            lowest = info->dlpi_phdr[i].p_vaddr;
    // A library linked at 0 yields its load offset; a program linked at a fixed 0x400000 has
    // offset 0 and yields 0x400000.
    return info->dlpi_addr + (lowest == UINTPTR_MAX ? 0 : lowest);
}

struct Lookup
{
    uintptr_t Address; // 0: the program, which the loader lists first
    HMODULE Module = nullptr;
};

// A nonzero result ends the loader's walk, so the first object holding the address is taken;
// Module stays null when none does.
int FindModule(dl_phdr_info* info, size_t, void* context)
{
    auto* lookup = static_cast<Lookup*>(context);
    if (lookup->Address == 0)
    {
        lookup->Module = reinterpret_cast<HMODULE>(ModuleBase(info));
        return 1;
    }
    for (int i = 0; i < info->dlpi_phnum; ++i)
    {
        const auto& segment = info->dlpi_phdr[i];
        uintptr_t start = info->dlpi_addr + segment.p_vaddr;
        if (segment.p_type == PT_LOAD && lookup->Address >= start && lookup->Address < start + segment.p_memsz)
        {
            lookup->Module = reinterpret_cast<HMODULE>(ModuleBase(info));
            return 1;
        }
    }
    return 0;
}

HMODULE ModuleOf(const void* address)
{
    Lookup lookup{reinterpret_cast<uintptr_t>(address)};
    dl_iterate_phdr(FindModule, &lookup);
    return lookup.Module;
}
}

HMODULE GetModuleHandleW(LPCWSTR moduleName)
{
    if (moduleName)
    {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return ModuleOf(nullptr);
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    if (!module)
        module = GetModuleHandleW(nullptr);
    std::u16string wantedName = Upper(name), wantedType = Upper(type);
    Table& table = Resources();
    std::lock_guard<std::mutex> guard(table.Lock);
    auto found = table.Modules.find(module);
    // Decides the error below: no resource of that type at all, or only the name missing.
    bool typeFound = false;
    if (found != table.Modules.end())
    {
        for (Resource& resource : found->second)
        {
            if (resource.Type != wantedType)
                continue;
            typeFound = true;
            if (resource.Name == wantedName)
                return reinterpret_cast<HRSRC>(&resource);
        }
    }
    SetLastError(typeFound ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

DWORD SizeofResource(HMODULE, HRSRC resource)
{
    return resource ? reinterpret_cast<const Resource*>(resource)->Size : 0;
}

HGLOBAL LoadResource(HMODULE, HRSRC resource)
{
    // The handle is the data's own address, not a block from GlobalAlloc, so GlobalLock and
    // GlobalFree do not apply to it.
    return resource ? const_cast<void*>(reinterpret_cast<const Resource*>(resource)->Data) : nullptr;
}

LPVOID LockResource(HGLOBAL resource)
{
    return resource;
}

namespace Platform
{
ResourceRegistrar::ResourceRegistrar(const char16_t* type, const char16_t* name, const void* data, uint32_t size)
    : mData(data)
{
    Table& table = Resources();
    std::lock_guard<std::mutex> guard(table.Lock);
    table.Modules[ModuleOf(data)].push_back({Upper(type), Upper(name), data, size});
}

ResourceRegistrar::~ResourceRegistrar()
{
    Table& table = Resources();
    std::lock_guard<std::mutex> guard(table.Lock);
    // Searching every list by data address spares asking the loader again which module this was.
    for (auto& module : table.Modules)
        module.second.remove_if([this](const Resource& resource) { return resource.Data == mData; });
}
}
