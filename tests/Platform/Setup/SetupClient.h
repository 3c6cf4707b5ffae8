#pragma once
// A program's view of the device host through SetupAPI, walked as the service and the driver
// replacer walk it: a snapshot of a class's present interfaces, each read with the size query
// first, and the device properties of each.
#include "Platform/Setup/SetupApi.h"

#include <string>
#include <vector>

namespace TestSupport
{
struct ListedInterface
{
    std::string Path;
    std::string InstanceId;
    std::vector<std::string> HardwareIds;
    std::string Service;    // empty when the property cannot be read
    DWORD ServiceError = 0; // the last error when it cannot
};

// The present interfaces of `category`, in the host's order, walked to ERROR_NO_MORE_ITEMS.
std::vector<ListedInterface> ListInterfaces(const GUID& category);
// A device property, size first: its bytes, or empty with *error the last error.
std::vector<BYTE> ReadProperty(HDEVINFO set, SP_DEVINFO_DATA* device, DWORD property, DWORD* type, DWORD* error);
// A REG_SZ or REG_MULTI_SZ property's strings.
std::vector<std::string> Strings(const std::vector<BYTE>& value);
std::string InstanceIdOf(HDEVINFO set, SP_DEVINFO_DATA* device);
}
