/*
 * Wraps two system queries that need preparation: a property read in two passes, size first and
 * bytes second, and a version comparison that the system makes from a filled structure and a
 * condition mask.
 */
#include "Tessmend/Common/SystemQueries.h"

#include "Platform/Setup/VersionInfo.h"
#include "Tessmend/Common/TessmendLog.h"

std::vector<BYTE> ReadDeviceProperty(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD property)
{
    DWORD size = 0;
    // This call is expected to fail for want of a buffer; only the size it leaves behind counts.
    SetupDiGetDeviceRegistryPropertyW(set, device, property, nullptr, nullptr, 0, &size);
    std::vector<BYTE> value(size);
    if (size == 0 || !SetupDiGetDeviceRegistryPropertyW(set, device, property, nullptr, value.data(), size, nullptr))
    {
        LogLastError();
        return {};
    }
    return value;
}

bool IsWindowsVersionAtLeast(DWORD minorVersion)
{
    OSVERSIONINFOEXW version{};
    version.dwOSVersionInfoSize = sizeof version;
    version.dwMajorVersion = 6;
    version.dwMinorVersion = minorVersion;
    version.wServicePackMajor = 0;
    ULONGLONG conditions = 0;
    // The parts are compared in order of weight, so 10.0 passes a test for 6.2 although its minor
    // number is smaller.
    conditions = VerSetConditionMask(conditions, VER_MAJORVERSION, VER_GREATER_EQUAL);
    conditions = VerSetConditionMask(conditions, VER_MINORVERSION, VER_GREATER_EQUAL);
    conditions = VerSetConditionMask(conditions, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    return VerifyVersionInfoW(&version, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, conditions) !=
           FALSE;
}
