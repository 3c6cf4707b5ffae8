/*
 * Loads one driver from a shared library and runs devices through their life with it. LoadDriver
 * has to succeed before Plug can add anything. Plug enters only started devices into the map,
 * under their instance path; Unplug and Shutdown take them out again, and Shutdown removes them
 * all before it unloads the driver they depend on.
 */
#include "Platform/DeviceHost/DeviceTree.h"

#include <cstdio>
#include <dlfcn.h>

namespace
{
const std::u16string kServiceKey = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\VarnethTolvarX";
}

DeviceTree::~DeviceTree()
{
    Shutdown();
}

bool DeviceTree::LoadDriver(const std::string& library, std::string* error)
{
    // RTLD_NOW resolves the functions the library needs at once, so a missing one fails here and
    // not in the middle of a driver call.
    mLibrary = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!mLibrary)
    {
        *error = dlerror();
        return false;
    }
    auto entry = reinterpret_cast<PDRIVER_INITIALIZE>(dlsym(mLibrary, "DriverEntry"));
    if (!entry)
    {
        *error = library + " has no DriverEntry";
        return false;
    }
    NTSTATUS status = KsHostLoadDriver(entry, kServiceKey, &mDriver);
    if (!NT_SUCCESS(status))
    {
        char text[64];
        std::snprintf(text, sizeof text, "DriverEntry failed with 0x%08X", static_cast<unsigned>(status));
        *error = text;
        return false;
    }
    return true;
}

NTSTATUS DeviceTree::Plug(const KsDeviceIdentity& identity, std::string* instancePath)
{
    *instancePath = KsDeviceInstancePath(identity);
    if (!mDriver)
        return STATUS_DEVICE_NOT_READY;
    if (mDevices.count(*instancePath))
        return STATUS_INVALID_DEVICE_STATE;
    PKSDEVICE device;
    NTSTATUS status = KsPnpAddDevice(mDriver, identity, &device);
    if (!NT_SUCCESS(status))
        return status;
    status = KsPnpStartDevice(device);
    if (!NT_SUCCESS(status))
    {
        // The device was added but is not in the map yet, so neither Unplug nor Shutdown would
        // ever find it to remove it.
        KsPnpRemoveDevice(device);
        return status;
    }
    mDevices[*instancePath] = device;
    return status;
}

bool DeviceTree::Unplug(const std::string& instancePath)
{
    auto found = mDevices.find(instancePath);
    if (found == mDevices.end())
        return false;
    // Copied out first, because erasing the entry makes the iterator invalid.
    PKSDEVICE device = found->second;
    mDevices.erase(found);
    KsPnpSurpriseRemoval(device);
    KsPnpRemoveDevice(device);
    return true;
}

void DeviceTree::Shutdown()
{
    for (auto& [path, device] : mDevices)
    {
        KsPnpQueryRemoveDevice(device);
        KsPnpRemoveDevice(device);
    }
    mDevices.clear();
    if (mDriver)
        KsHostUnloadDriver(mDriver);
    // Lets Shutdown run twice, as when the destructor follows an explicit call: the second run
    // finds no devices and no driver.
    mDriver = nullptr;
    // The library stays mapped: threads of the host may still return through its code.
}
