#pragma once
// LDeviceInstancePersistentStore: the server's one object for the device instance it serves.
// It is the module tree's parameter cache and its device communication at once, keeps the
// instance's records under the instance's registry key, and follows the instance's Attached
// state (the device monitor service sets it on arrival and clears it on removal).
//
// Registry: HKEY_LOCAL_MACHINE\Software\Kestrin\Audio\Drivers\{driver GUID}\<product key
// hex>\Instances\<instance key hex>, with the sub-keys "Attached" (bool, the service's) and
// "UserDefinedName" (narrow text) holding their values unnamed.
//
// So far the device is "open" exactly while the instance is attached when the server starts;
// the device itself (the driver's control filter), the watch on the Attached state and the
// saved parameter values come with the driver access.
#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceCommunication.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/ParamCache.h"
#include "Tesslink/Common/DeviceIdentifier.h"
#include "ZIZizuzorir/System/Mutex.h"
#include "ZIZizuzorir/System/RegistryKey.h"

#include <atomic>

class LDeviceInstancePersistentStore : public LParamCache, public LDeviceCommunicationInterfaceT<2>
{
public:
    // The module parameters the cache holds.
    static constexpr int32_t kParamCount = 12;

    // For the identifier's instance. Raises a runtime error when the instance's keys cannot be
    // reached for writing, as a process without write access to the machine's registry finds.
    explicit LDeviceInstancePersistentStore(const VX::Variant& identifier);

    // The instance key's path below HKEY_LOCAL_MACHINE (view of the program's bitness).
    static VX::StringW InstanceKeyPath(const VX::DeviceIdentifier& identifier);

    // Whether the device is open: the server stays while it is, and claims are accepted.
    bool IsDeviceAttached() override;
    // The root has started: reads the Attached state and opens the device when it is set.
    void OnConnectionChanged() override;
    // A copy of the identifier: 0.
    int32_t GetDeviceIdentifier(VX::Variant& identifier) override;
    // The name a user gave the instance (narrow text) and 0; without one, the identifier's
    // product name and 1. Read afresh each time, so a name another process wrote is seen.
    int32_t GetUserDefinedName(VX::Variant& name) override;
    int32_t SetUserDefinedName(const VX::Variant& name) override;

private:
    // Opens (true) or releases (false) the device.
    void SetAttached(bool attached) VX_REQUIRES(mAttachedLock);

    const VX::DeviceIdentifier mIdentifier;
    const VX::RCPtr<VX::LRegistryKey> mInstanceKey;
    VX::RCPtr<VX::LRegistryKey> mAttachedKey;
    VX::Mutex mAttachedLock; // reading the Attached state and opening or releasing the device
    std::atomic<bool> mDeviceOpen{false};
};
