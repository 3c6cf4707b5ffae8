/*
 * Finds which driver manifest goes with which device and has the device host install it. The two
 * Find functions copy an instance id and a manifest path out of a set under the setup lock;
 * InstallThroughHost then needs only those texts, so the lock is free while the host works.
 * Manifest paths from programs are made absolute here, because the host is another process and
 * does not share the caller's working folder. Failures end up in the last error, with the host's
 * worded answers translated to error codes.
 */
#include "Platform/Setup/DriverInstallation.h"

#include "Platform/Core/SetupErrors.h"
#include "Platform/Core/WinError.h"
#include "Platform/DeviceHost/DeviceHostClient.h"
#include "Platform/DeviceHost/DeviceHostProtocol.h"
#include "Platform/Files/FilePaths.h"
#include "Platform/Setup/DeviceInfoSet.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <unistd.h>

namespace Platform::Setup
{
namespace
{
bool Fail(DWORD error)
{
    SetLastError(error);
    return false;
}

bool StartsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

// The error of a host's answer that ends in the system's text of a file's error (the installed
// manifest it could not write: "error <file>: No space left on device"); a general failure else.
DWORD ErrorOfHostAnswer(const std::string& answer)
{
    for (int error : {ENOSPC, EDQUOT, EIO, EROFS, EACCES, EPERM, EFBIG})
    {
        // The text must close the answer and have something before it. With ENOSPC, "error x: No
        // space left on device" ends in ": No space left on device" and so gives that error's
        // code.
        const std::string text = std::string(": ") + std::strerror(error);
        if (answer.size() > text.size() && answer.compare(answer.size() - text.size(), text.size(), text) == 0)
            return Platform::Win32ErrorOfErrno(error);
    }
    return ERROR_GEN_FAILURE;
}

bool FindIn(const SetDevice& device, const SP_DRVINFO_DATA_W* driver, DriverToInstall* install)
{
    size_t index;
    if (driver)
    {
        if (driver->cbSize != sizeof(SP_DRVINFO_DATA_V1_W) && driver->cbSize != sizeof(SP_DRVINFO_DATA_V2_W))
            return Fail(ERROR_INVALID_USER_BUFFER);
        // Reserved is the driver's position in the device's list plus one: with three drivers, 1
        // to 3 are taken, 0 and 4 refused.
        if (driver->DriverType != SPDIT_COMPATDRIVER || driver->Reserved == 0 ||
            driver->Reserved > device.Drivers.size())
            return Fail(ERROR_INVALID_PARAMETER);
        index = driver->Reserved - 1;
    }
    else
    {
        // -1 means that nothing has been selected yet.
        if (device.SelectedDriver < 0)
            return Fail(ERROR_NO_DRIVER_SELECTED);
        index = static_cast<size_t>(device.SelectedDriver);
    }
    *install = {device.InstanceId, device.Drivers[index].ManifestPath};
    return true;
}
}

std::string ManifestPath(LPCWSTR path)
{
    std::string native = Platform::NativePath(path);
    for (char c : native)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            native.clear();
    if (native.empty())
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return {};
    }
    if (native[0] == '/')
        return native;
    char folder[PATH_MAX];
    if (!getcwd(folder, sizeof folder))
    {
        Platform::SetLastErrorFromErrno(errno);
        return {};
    }
    // With the working folder "/srv/drivers", "net/card" becomes "/srv/drivers/net/card". No "."
    // or ".." is resolved here.
    return std::string(folder) + "/" + native;
}

bool ReadManifest(const std::string& path, DeviceHost::DriverManifest* manifest)
{
    std::string error;
    int openError = 0;
    if (DeviceHost::ReadDriverManifestFile(path, manifest, &error, &openError))
        return true;
    // Still zero when the file could be opened, so the failure lies in its content and there is no
    // errno to translate.
    if (openError == 0)
        return Fail(ERROR_GENERAL_SYNTAX);
    Platform::SetLastErrorFromErrno(openError);
    return false;
}

bool FindDriverToInstall(HDEVINFO set, const SP_DEVINFO_DATA* device, const SP_DRVINFO_DATA_W* driver,
                         DriverToInstall* install)
{
    // Held until the texts are copied into `install`, because `found` points into the set, which
    // another thread could change or remove once the lock is released.
    std::lock_guard<std::mutex> guard(SetupLock());
    const SetDevice* found = FindSetDevice(set, device);
    return found && FindIn(*found, driver, install);
}

bool FindSelectedDriverToInstall(HDEVINFO handle, DriverToInstall* install)
{
    std::lock_guard<std::mutex> guard(SetupLock());
    DeviceInfoSet* set = FindSet(handle);
    if (!set)
        return false;
    if (set->SelectedDevice < 0)
        return Fail(ERROR_NO_DEVICE_SELECTED);
    return FindIn(set->Devices[static_cast<size_t>(set->SelectedDevice)], nullptr, install);
}

bool InstallThroughHost(const std::string& form, const std::string& id, const std::string& manifestPath)
{
    // Checked first because the id becomes part of a request whose fields are separated by spaces.
    if (!DeviceHost::ValidId(id))
        return Fail(ERROR_INVALID_PARAMETER);
    std::string request = "rebind " + form + " " + id + " " + manifestPath;
    // The limit covers the whole request, so a longer id leaves less room for the path.
    if (request.size() > DeviceHost::kMaxRequestBytes)
        return Fail(ERROR_FILENAME_EXCED_RANGE);
    std::string answer;
    switch (DeviceHost::AskDeviceHost(request, &answer))
    {
    case DeviceHost::AskResult::Answered:
        // The space counts: success carries more text after "ok". A bare "ok" matches none of the
        // prefixes and ends as a general failure.
        if (StartsWith(answer, "ok "))
            return true;
        if (StartsWith(answer, "error no such device") || StartsWith(answer, "error no device has"))
            return Fail(ERROR_NO_SUCH_DEVINST);
        if (StartsWith(answer, "error the manifest"))
            return Fail(ERROR_NO_COMPAT_DRIVERS);
        // The host keeps installed manifests by their file names, which its rule limits.
        if (StartsWith(answer, "error a manifest's file name"))
            return Fail(ERROR_INVALID_NAME);
        // Reached only when no known wording matched, so what is left to recognise is a system
        // error text at the end.
        return Fail(ErrorOfHostAnswer(answer));
    case DeviceHost::AskResult::NoHost:
        return Fail(ERROR_NO_SUCH_DEVINST);
    case DeviceHost::AskResult::Denied:
        return Fail(ERROR_ACCESS_DENIED);
    case DeviceHost::AskResult::NoAnswer:
        break;
    }
    return Fail(ERROR_GEN_FAILURE);
}
}
