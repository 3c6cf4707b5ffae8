/*
 * Answers device tree calls by sending text requests to the device host and turning its answers
 * into CONFIGRET codes. Locating a device hands out numbers from the process-wide list that device
 * information sets also use, so a number means the same device in both. That list is touched only
 * under the setup lock, after the host has answered.
 */
#include "Platform/Setup/CfgMgr32.h"

#include "Platform/DeviceHost/DeviceHostClient.h"
#include "Platform/DeviceHost/DeviceHostProtocol.h"
#include "Platform/Setup/DeviceInfoSet.h"
#include "Platform/Text/TextConversion.h"

using namespace Platform::Setup;
namespace Host = Platform::DeviceHost;

CONFIGRET CM_Locate_DevNodeW(PDEVINST devInst, const WCHAR* deviceId, ULONG flags)
{
    if (!devInst)
        return CR_INVALID_POINTER;
    *devInst = 0;
    if (flags & ~CM_LOCATE_DEVNODE_PHANTOM)
        return CR_INVALID_FLAG;
    std::string id = deviceId ? Platform::Utf16ToUtf8(deviceId) : "";
    // Settled without asking the host, so the root can be located even when no host runs.
    if (id.empty() || Host::SameId(id, kRootInstanceId))
    {
        *devInst = kRootDevInst;
        return CR_SUCCESS;
    }
    if (!Host::ValidId(id))
        return CR_INVALID_DEVNODE;
    std::string answer;
    Host::DeviceProperties device;
    if (Host::AskDeviceHost("device " + id, &answer) != Host::AskResult::Answered ||
        !Host::ParseDevice(answer, &device))
        return CR_NO_SUCH_DEVNODE;
    // Taken only now, so that no other caller waits on the lock during the exchange; DevInstOf may
    // add to the shared list.
    std::lock_guard<std::mutex> guard(SetupLock());
    *devInst = DevInstOf(device.InstanceId);
    return CR_SUCCESS;
}

CONFIGRET CM_Reenumerate_DevNode(DEVINST devInst, ULONG flags)
{
    if (flags & ~CM_REENUMERATE_SYNCHRONOUS)
        return CR_INVALID_FLAG;
    // Zero is what a failed locate stores; other numbers are not looked up.
    if (devInst == 0)
        return CR_INVALID_DEVNODE;
    // The host enumerates all of its devices at once, whichever node is named, and has done
    // so when it answers: every re-enumeration is synchronous here.
    std::string answer;
    switch (Host::AskDeviceHost("reenumerate", &answer))
    {
    case Host::AskResult::Answered:
        return answer == "ok" ? CR_SUCCESS : CR_FAILURE;
    case Host::AskResult::Denied:
        return CR_ACCESS_DENIED;
    case Host::AskResult::NoHost:
    case Host::AskResult::NoAnswer:
        break;
    }
    return CR_FAILURE;
}
