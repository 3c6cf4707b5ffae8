#pragma once
// Installing a driver, shared by the driver selection calls and newdev: driver manifests named
// by programs, and the host's rebinding, which installs a manifest and binds its driver.
// Internal to the substitutes; none of these take the SetupLock.
#include "Platform/DeviceHost/DriverManifest.h"
#include "Platform/Setup/SetupApi.h"

#include <string>

namespace Platform::Setup
{
// The absolute path of a manifest path that a program gives (either separator, relative to
// the working folder), as the host reads it. Empty, with ERROR_INVALID_PARAMETER set, for an
// empty path or one holding a control character.
std::string ManifestPath(LPCWSTR path);
// False with the last error set: the file's (ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ...),
// or ERROR_GENERAL_SYNTAX for a file that is no manifest.
bool ReadManifest(const std::string& path, DeviceHost::DriverManifest* manifest);

// What installing a driver on a device takes.
struct DriverToInstall
{
    std::string InstanceId;
    std::string ManifestPath;
};
// The device's driver that `driver` names in its list, or its selected driver when `driver`
// is null; false with the last error set.
bool FindDriverToInstall(HDEVINFO set, const SP_DEVINFO_DATA* device, const SP_DRVINFO_DATA_W* driver,
                         DriverToInstall* install);
// The set's selected device and that device's selected driver.
bool FindSelectedDriverToInstall(HDEVINFO set, DriverToInstall* install);

// Asks the host (root only) to bind the manifest's driver to the present device of this
// instance id (`form` "device") or to every present device with this hardware id (`form`
// "hardware-id"), and to install the manifest. False with the last error set:
// ERROR_NO_SUCH_DEVINST (no such device), ERROR_NO_COMPAT_DRIVERS (the manifest does not
// serve it), ERROR_INVALID_NAME (a manifest file name the host does not keep), ERROR_ACCESS_DENIED,
// ERROR_FILENAME_EXCED_RANGE (a request too long for the host), ERROR_GEN_FAILURE.
bool InstallThroughHost(const std::string& form, const std::string& id, const std::string& manifestPath);
}
