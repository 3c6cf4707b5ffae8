#pragma once
// What the driver replacer asks the system: a device's registry property, and the version.
#include "Platform/Setup/SetupApi.h"

#include <vector>

// The property's bytes, read after a size query; empty, with the last error logged, when its
// size is 0 or it cannot be read.
std::vector<BYTE> ReadDeviceProperty(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD property);
// Whether the system is Windows 6.`minorVersion` (service pack 0) or later.
bool IsWindowsVersionAtLeast(DWORD minorVersion);
