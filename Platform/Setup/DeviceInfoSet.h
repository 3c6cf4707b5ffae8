#pragma once
// Device information sets behind HDEVINFO, and the configuration manager's device nodes
// (DEVINST): a number per instance id, kept for the life of the process. Internal to the
// substitutes; every call takes the process-wide lock that guards them (SetupLock), and asks
// the device host with it released.
#include "Platform/DeviceHost/DeviceHostProtocol.h"
#include "Platform/Setup/CfgMgr32.h"
#include "Platform/Setup/SetupApi.h"

#include <mutex>
#include <string>
#include <vector>

namespace Platform::Setup
{
// A driver that serves a device: the manifest it came from (an absolute path) and the
// position of the device's hardware id it serves (0: the most specific).
struct SetDriver
{
    std::string ManifestPath;
    std::string Service;
    int Match;
};

struct SetDevice
{
    std::string InstanceId;
    DEVINST DevInst = 0;
    SP_DEVINSTALL_PARAMS_W InstallParams{}; // cbSize aside
    std::vector<SetDriver> Drivers;
    int SelectedDriver = -1; // index in Drivers
};

struct SetInterface
{
    GUID Class;
    std::string Path;
    size_t Device; // index in Devices
};

struct DeviceInfoSet
{
    std::vector<SetDevice> Devices;
    std::vector<SetInterface> Interfaces;
    int SelectedDevice = -1; // index in Devices
};

constexpr DEVINST kRootDevInst = 1;
constexpr const char* kRootInstanceId = "HTREE\\ROOT\\0";

std::mutex& SetupLock();
HDEVINFO AddSet(DeviceInfoSet set);
// Null (ERROR_INVALID_HANDLE set) for a handle that names no live set.
DeviceInfoSet* FindSet(HDEVINFO handle);
bool RemoveSet(HDEVINFO handle);
// The set's device of this instance id, added when it is not there yet.
size_t AddDevice(DeviceInfoSet& set, const std::string& instanceId);
// The device an SP_DEVINFO_DATA of the set names; false (ERROR_INVALID_USER_BUFFER or
// ERROR_INVALID_PARAMETER set) when it names none.
bool FindDevice(const DeviceInfoSet& set, const SP_DEVINFO_DATA* data, size_t* device);
// The device of a live set that `data` names; null with the last error set.
SetDevice* FindSetDevice(HDEVINFO handle, const SP_DEVINFO_DATA* data);
void DescribeDevice(const DeviceInfoSet& set, size_t device, SP_DEVINFO_DATA* data);
DEVINST DevInstOf(const std::string& instanceId);

// What the host knows of a present device now; false with the last error set
// (ERROR_NO_SUCH_DEVINST when it is gone). Asked without the lock.
bool AskDevice(const std::string& instanceId, DeviceHost::DeviceProperties* device);
}
