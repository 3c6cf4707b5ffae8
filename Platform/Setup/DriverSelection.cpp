// Driver selection: a device's install parameters, its list of compatible drivers built from a
// driver manifest, and the selected device and driver.
#include "Platform/Core/SetupErrors.h"
#include "Platform/Core/WinError.h"
#include "Platform/Setup/DeviceInfoSet.h"
#include "Platform/Setup/DriverInstallation.h"
#include "Platform/Setup/SetupApi.h"
#include "Platform/Text/TextConversion.h"
#include "Platform/Text/WideChar.h"

#include <algorithm>

using namespace Platform::Setup;

namespace
{
BOOL Fail(DWORD error)
{
    SetLastError(error);
    return FALSE;
}

// The search covers only `size` elements, so an array without a terminator is not read past its
// end.
bool Terminated(const WCHAR* text, size_t size)
{
    return std::find(text, text + size, u'\0') != text + size;
}

// Shared body of the get and set calls. The structure is copied whole under the lock, so a reader
// gets one caller's parameters complete, not a mix of two writes. The device is looked up first,
// so its error wins over those of `params`.
BOOL AccessInstallParams(HDEVINFO set, PSP_DEVINFO_DATA device, PSP_DEVINSTALL_PARAMS_W params, bool write)
{
    std::lock_guard<std::mutex> guard(SetupLock());
    SetDevice* found = FindSetDevice(set, device);
    if (!found)
        return FALSE;
    if (!params || params->cbSize != sizeof(SP_DEVINSTALL_PARAMS_W))
        return Fail(params ? ERROR_INVALID_USER_BUFFER : ERROR_INVALID_PARAMETER);
    if (!write)
    {
        *params = found->InstallParams;
        params->cbSize = sizeof(SP_DEVINSTALL_PARAMS_W);
        return TRUE;
    }
    // `SetupDiBuildDriverInfoList` later hands this array to `ManifestPath` as a bare pointer, so
    // the terminator must be proved before the parameters are stored.
    if (!Terminated(params->DriverPath, MAX_PATH))
        return Fail(ERROR_INVALID_PARAMETER);
    found->InstallParams = *params;
    return TRUE;
}
}

BOOL SetupDiSetSelectedDevice(HDEVINFO handle, PSP_DEVINFO_DATA device)
{
    std::lock_guard<std::mutex> guard(SetupLock());
    DeviceInfoSet* set = FindSet(handle);
    size_t index;
    if (!set || !FindDevice(*set, device, &index))
        return FALSE;
    set->SelectedDevice = static_cast<int>(index);
    return TRUE;
}

BOOL SetupDiGetDeviceInstallParamsW(HDEVINFO set, PSP_DEVINFO_DATA device, PSP_DEVINSTALL_PARAMS_W params)
{
    return AccessInstallParams(set, device, params, /*write*/ false);
}

BOOL SetupDiSetDeviceInstallParamsW(HDEVINFO set, PSP_DEVINFO_DATA device, PSP_DEVINSTALL_PARAMS_W params)
{
    return AccessInstallParams(set, device, params, /*write*/ true);
}

// Works in three steps: copy what is needed under the lock, read the manifest and ask the host
// without it, then lock again to store the list. `found` from the first step must not be used in
// the last, as the set can change in between.
BOOL SetupDiBuildDriverInfoList(HDEVINFO set, PSP_DEVINFO_DATA device, DWORD driverType)
{
    std::string instanceId;
    SP_DEVINSTALL_PARAMS_W params;
    {
        std::lock_guard<std::mutex> guard(SetupLock());
        SetDevice* found = FindSetDevice(set, device);
        if (!found)
            return FALSE;
        instanceId = found->InstanceId;
        params = found->InstallParams;
    }
    if (driverType != SPDIT_COMPATDRIVER)
        return Fail(ERROR_INVALID_PARAMETER);
    std::vector<SetDriver> drivers;
    // Without the flag, or with an empty path, the list stays empty and the call still succeeds.
    // `SetupDiCallClassInstaller` is then the one to report ERROR_NO_COMPAT_DRIVERS.
    if ((params.Flags & DI_ENUMSINGLEINF) && params.DriverPath[0])
    {
        std::string path = ManifestPath(params.DriverPath);
        Platform::DeviceHost::DriverManifest manifest;
        Platform::DeviceHost::DeviceProperties properties;
        // A failure here leaves before the device is touched, so its previous list and selection
        // stay.
        if (path.empty() || !ReadManifest(path, &manifest) || !AskDevice(instanceId, &properties))
            return FALSE;
        // A negative result means the manifest serves none of the ids. Otherwise the number is
        // kept as the driver's rank, lower being better.
        int match = Platform::DeviceHost::ManifestMatch(manifest, properties.HardwareIds);
        if (match >= 0)
            drivers.push_back({path, manifest.Service, match});
    }
    std::lock_guard<std::mutex> guard(SetupLock());
    SetDevice* found = FindSetDevice(set, device); // the set may have gone meanwhile
    if (!found)
        return FALSE;
    found->Drivers = std::move(drivers);
    // The selection is an index into the list just replaced. Kept, it could name another driver or
    // lie past the end.
    found->SelectedDriver = -1;
    return TRUE;
}

BOOL SetupDiCallClassInstaller(DI_FUNCTION function, HDEVINFO set, PSP_DEVINFO_DATA device)
{
    std::lock_guard<std::mutex> guard(SetupLock());
    SetDevice* found = FindSetDevice(set, device);
    if (!found)
        return FALSE;
    if (function != DIF_SELECTBESTCOMPATDRV)
        return Fail(ERROR_NOT_SUPPORTED);
    // Among equal ranks the first in the list wins: matches 2, 0, 0 select index 1.
    auto best = std::min_element(found->Drivers.begin(), found->Drivers.end(),
                                 [](const SetDriver& a, const SetDriver& b) { return a.Match < b.Match; });
    // Must come before the subtraction below, which for an empty list would give 0, the index of a
    // driver that is not there.
    if (best == found->Drivers.end())
        return Fail(ERROR_NO_COMPAT_DRIVERS);
    found->SelectedDriver = static_cast<int>(best - found->Drivers.begin());
    return TRUE;
}

BOOL SetupDiGetSelectedDriverW(HDEVINFO set, PSP_DEVINFO_DATA device, PSP_DRVINFO_DATA_W driver)
{
    std::lock_guard<std::mutex> guard(SetupLock());
    SetDevice* found = FindSetDevice(set, device);
    if (!found)
        return FALSE;
    if (!driver)
        return Fail(ERROR_INVALID_PARAMETER);
    // The parameter's type is the version-2 record, but the caller may own only the shorter
    // version-1 one. Nothing past `cbSize` bytes may be written.
    if (driver->cbSize != sizeof(SP_DRVINFO_DATA_V1_W) && driver->cbSize != sizeof(SP_DRVINFO_DATA_V2_W))
        return Fail(ERROR_INVALID_USER_BUFFER);
    if (found->SelectedDriver < 0)
        return Fail(ERROR_NO_DRIVER_SELECTED);
    const SetDriver& selected = found->Drivers[static_cast<size_t>(found->SelectedDriver)];
    // Saved first because the fill wipes `cbSize` too. The fields left at zero are the ones with
    // no known value.
    DWORD size = driver->cbSize;
    std::fill_n(reinterpret_cast<BYTE*>(driver), size, BYTE(0));
    driver->cbSize = size;
    driver->DriverType = SPDIT_COMPATDRIVER;
    // One more than the index, so that the first driver gives 1 and a zeroed record names none.
    driver->Reserved = static_cast<ULONG_PTR>(found->SelectedDriver) + 1;
    std::u16string service = Platform::Utf8ToUtf16(selected.Service.data(), selected.Service.size());
    wcscpy_s(driver->Description, LINE_LEN, service.c_str()); // a service name is at most 64
    return TRUE;
}
