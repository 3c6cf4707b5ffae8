/*
 * Keeps the process's live device information sets and its numbering of device instance ids, both
 * in one shared state. Callers hold the setup lock around the functions that reach that state or a
 * set, since none of them locks by itself. AskDevice is the exception: it touches no shared state
 * and waits for the host, so it runs with the lock released. Lookups that fail set the last error,
 * which callers pass on.
 */
#include "Platform/Setup/DeviceInfoSet.h"

#include "Platform/Core/SetupErrors.h"
#include "Platform/Core/WinError.h"
#include "Platform/DeviceHost/DeviceHostClient.h"

#include <map>
#include <memory>

namespace Platform::Setup
{
namespace
{
struct Registry
{
    std::map<HDEVINFO, std::unique_ptr<DeviceInfoSet>> Sets;
    // Position 1 must stay the root, to match kRootDevInst.
    std::vector<std::string> DevNodes = {"", kRootInstanceId}; // by DEVINST; 0 names none
};

Registry& State()
{
    static auto* state = new Registry; // never destroyed: sets may outlive main's statics
    return *state;
}
}

std::mutex& SetupLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

HDEVINFO AddSet(DeviceInfoSet set)
{
    auto owned = std::make_unique<DeviceInfoSet>(std::move(set));
    // Read before the move below empties `owned`. The handle is the set's own address, which stays
    // put because the map holds a pointer to the set.
    HDEVINFO handle = owned.get();
    State().Sets[handle] = std::move(owned);
    return handle;
}

DeviceInfoSet* FindSet(HDEVINFO handle)
{
    auto found = State().Sets.find(handle);
    if (found == State().Sets.end())
    {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return found->second.get();
}

bool RemoveSet(HDEVINFO handle)
{
    if (!FindSet(handle))
        return false;
    State().Sets.erase(handle);
    return true;
}

// The number is the id's position in a list that only grows, so it stays valid after a device
// goes. In a new process the first id other than the root lands at position 2 and gets 2; asking
// again finds it there.
DEVINST DevInstOf(const std::string& instanceId)
{
    std::vector<std::string>& nodes = State().DevNodes;
    for (size_t i = 1; i < nodes.size(); ++i)
        if (DeviceHost::SameId(nodes[i], instanceId))
            return static_cast<DEVINST>(i);
    nodes.push_back(instanceId);
    return static_cast<DEVINST>(nodes.size() - 1);
}

size_t AddDevice(DeviceInfoSet& set, const std::string& instanceId)
{
    for (size_t i = 0; i < set.Devices.size(); ++i)
        if (DeviceHost::SameId(set.Devices[i].InstanceId, instanceId))
            return i;
    SetDevice device;
    device.InstanceId = instanceId;
    device.DevInst = DevInstOf(instanceId);
    set.Devices.push_back(std::move(device));
    return set.Devices.size() - 1;
}

bool FindDevice(const DeviceInfoSet& set, const SP_DEVINFO_DATA* data, size_t* device)
{
    if (!data || data->cbSize != sizeof(SP_DEVINFO_DATA))
    {
        SetLastError(data ? ERROR_INVALID_USER_BUFFER : ERROR_INVALID_PARAMETER);
        return false;
    }
    // Reserved is the device's position plus one, so a zeroed structure names nothing; in a set of
    // two devices, 2 names the second and 3 is refused. Comparing DevInst also catches data filled
    // from another set whose device at that position differs.
    if (data->Reserved == 0 || data->Reserved > set.Devices.size() ||
        set.Devices[data->Reserved - 1].DevInst != data->DevInst)
    {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    *device = data->Reserved - 1;
    return true;
}

// The pointer leads into the set's vector: use it under the lock, and not after AddDevice, which
// may move the devices.
SetDevice* FindSetDevice(HDEVINFO handle, const SP_DEVINFO_DATA* data)
{
    DeviceInfoSet* set = FindSet(handle);
    size_t device;
    if (!set || !FindDevice(*set, data, &device))
        return nullptr;
    return &set->Devices[device];
}

void DescribeDevice(const DeviceInfoSet& set, size_t device, SP_DEVINFO_DATA* data)
{
    data->ClassGuid = {};
    data->DevInst = set.Devices[device].DevInst;
    data->Reserved = device + 1;
}

bool AskDevice(const std::string& instanceId, DeviceHost::DeviceProperties* device)
{
    std::string answer;
    DWORD error = ERROR_GEN_FAILURE;
    switch (DeviceHost::AskDeviceHost("device " + instanceId, &answer))
    {
    case DeviceHost::AskResult::Answered:
        if (DeviceHost::ParseDevice(answer, device))
            return true;
        // Matches only at the very start of the answer; other unparsed answers stay a general
        // failure.
        if (answer.rfind("error no such device", 0) == 0)
            error = ERROR_NO_SUCH_DEVINST;
        break;
    case DeviceHost::AskResult::NoHost:
        error = ERROR_NO_SUCH_DEVINST;
        break;
    case DeviceHost::AskResult::Denied:
        error = ERROR_ACCESS_DENIED;
        break;
    case DeviceHost::AskResult::NoAnswer:
        break;
    }
    SetLastError(error);
    return false;
}
}
