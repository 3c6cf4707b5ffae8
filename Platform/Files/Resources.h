#pragma once
// Resources compiled into a program or library, found by name and type as Win32 finds them.
// A module's resources are a table that the module registers when it is loaded: the build
// compiles each resource file into the module (tolvar_add_resource in CMake) together with a
// registrar. A module handle is the module's load address, as on Windows.
#include "Platform/Files/GlobalMemory.h"

struct HINSTANCE__;
using HINSTANCE = HINSTANCE__*;
using HMODULE = HINSTANCE;
struct HRSRC__;
using HRSRC = HRSRC__*;

// Only null is understood: the program's own module.
HMODULE GetModuleHandleW(LPCWSTR moduleName);
// Names and types are texts compared without regard to (ASCII) case; a null module is the
// program. Null with ERROR_RESOURCE_TYPE_NOT_FOUND or ERROR_RESOURCE_NAME_NOT_FOUND.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
DWORD SizeofResource(HMODULE module, HRSRC resource);
// The bytes belong to the module: nothing to unlock or free.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL resource);

namespace Platform
{
// One resource of a module, registered for as long as the registrar (a static object of the
// module) lives: from the module's loading to its unloading. `data` lies in the module, which
// tells which module the resource belongs to.
class ResourceRegistrar
{
public:
    ResourceRegistrar(const char16_t* type, const char16_t* name, const void* data, uint32_t size);
    ~ResourceRegistrar();
    ResourceRegistrar(const ResourceRegistrar&) = delete;
    ResourceRegistrar& operator=(const ResourceRegistrar&) = delete;

private:
    const void* mData;
};
}
