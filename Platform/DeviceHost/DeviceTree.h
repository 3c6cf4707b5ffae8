#pragma once
// The device host's part of the Plug and Play manager: it loads one driver and takes each
// plugged device through Add and Start, and each unplugged one through surprise removal and
// Remove. Runs on the host's main thread (PASSIVE_LEVEL).
#include "Platform/Ks/KsHost.h"

#include <map>
#include <string>

class DeviceTree
{
public:
    DeviceTree() = default;
    DeviceTree(const DeviceTree&) = delete;
    DeviceTree& operator=(const DeviceTree&) = delete;
    ~DeviceTree();

    // Loads the driver library (dlopen) and calls its DriverEntry.
    bool LoadDriver(const std::string& library, std::string* error);
    // Adds and starts a device; on failure nothing of it is left. The instance path names it.
    NTSTATUS Plug(const KsDeviceIdentity& identity, std::string* instancePath);
    // The device is gone: surprise removal, then Remove. False when no such device is plugged.
    bool Unplug(const std::string& instancePath);
    // Orderly removal of every device (query, then Remove) and unloading of the driver.
    void Shutdown();

private:
    void* mLibrary = nullptr;
    PDRIVER_OBJECT mDriver = nullptr;
    std::map<std::string, PKSDEVICE> mDevices;
};
