/*
 * Turns three install calls into requests to the device host. Two of them start from a device
 * information set: they resolve a driver to an instance id and a manifest path, then share one
 * helper. The third starts from a hardware id and a manifest file, and checks that they match
 * before asking the host. The reboot output is written only once the install has succeeded, so
 * callers must not read it after a failure.
 */
#include "Platform/Setup/NewDev.h"

#include "Platform/Core/SetupErrors.h"
#include "Platform/Core/WinError.h"
#include "Platform/Setup/DriverInstallation.h"
#include "Platform/Text/TextConversion.h"

using namespace Platform::Setup;

namespace
{
BOOL Install(const DriverToInstall& install)
{
    return InstallThroughHost("device", install.InstanceId, install.ManifestPath) ? TRUE : FALSE;
}
}

BOOL DiInstallDevice(HWND, HDEVINFO set, PSP_DEVINFO_DATA device, PSP_DRVINFO_DATA_W driver, DWORD flags,
                     PBOOL needReboot)
{
    if (flags != 0)
        return SetLastError(ERROR_INVALID_FLAGS), FALSE;
    DriverToInstall install;
    // The lookup must come first, as it fills `install`; when it fails, the host is not asked.
    if (!FindDriverToInstall(set, device, driver, &install) || !Install(install))
        return FALSE;
    if (needReboot)
        *needReboot = FALSE;
    return TRUE;
}

BOOL InstallSelectedDriver(HWND, HDEVINFO set, LPCWSTR, BOOL, PDWORD reboot)
{
    DriverToInstall install;
    if (!FindSelectedDriverToInstall(set, &install) || !Install(install))
        return FALSE;
    if (reboot)
        *reboot = 0;
    return TRUE;
}

BOOL UpdateDriverForPlugAndPlayDevicesW(HWND, LPCWSTR hardwareId, LPCWSTR infPath, DWORD installFlags,
                                        PBOOL rebootRequired)
{
    // An exact comparison: 0 is refused, and so is the force flag combined with any other bit.
    if (installFlags != INSTALLFLAG_FORCE)
        return SetLastError(ERROR_INVALID_FLAGS), FALSE;
    if (!hardwareId || !*hardwareId)
        return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
    std::string path = ManifestPath(infPath);
    std::string id = Platform::Utf16ToUtf8(hardwareId);
    Platform::DeviceHost::DriverManifest manifest;
    if (path.empty() || !ReadManifest(path, &manifest))
        return FALSE;
    // The one id is passed as a list of its own, and a negative result means that the manifest
    // does not serve it. Checking here keeps a mismatched manifest from reaching the host.
    if (Platform::DeviceHost::ManifestMatch(manifest, {id}) < 0)
        return SetLastError(ERROR_NO_COMPAT_DRIVERS), FALSE;
    if (!InstallThroughHost("hardware-id", id, path))
        return FALSE;
    if (rebootRequired)
        *rebootRequired = FALSE;
    return TRUE;
}
