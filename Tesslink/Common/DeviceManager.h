#pragma once
// LDeviceManager: the one holder of the devices the library knows, in the order the registry
// refresh leaves them. The manager lock guards the list and the driver key and nothing else:
// every device operation runs outside it on a counted reference, and devices are disconnected
// only after they have been moved out of the list, so a callback may call any export.
#include "Tesslink/Common/DeviceBase.h"
#include "Tesslink/Common/TesslinkApi.h"
#include "ZIZizuzorir/System/EventLock.h"
#include "ZIZizuzorir/System/RegistryKey.h"
#include "ZIZizuzorir/Utilities/Storage/RCPtrArray.h"

class LDeviceManager : public virtual VX::LRefCountedObject
{
public:
    using DeviceList = VX::RCPtrArray<LDeviceBase>;

    LDeviceManager();
    // Disconnects every device, as ReleaseAll does.
    ~LDeviceManager() override;

    // The device whose identifier list equals `device` (the last such in the list); null when
    // none does.
    VX::RCPtr<LDeviceBase> FindDevice(const VX::Variant* device);
    // Drops the unconnected devices, refreshes the list from the registry and writes every
    // held device's identifier into outList: 0, or -19 when there is no installation (the
    // driver key cannot be opened).
    int32_t FindDevices(VX::Variant* outList);
    // The identifiers of the listed devices as one list (with localOnly, of local ones only);
    // no device gives the empty list.
    static void WriteDeviceList(const DeviceList& devices, VX::Variant* outList, bool localOnly);
    int32_t ConnectDevice(const VX::Variant* device, ZVDK_ParamCallback callback, void* context);
    // 0 for a held device; 1 with the record filled from the identifier alone.
    int32_t GetDeviceInfo(const VX::Variant* device, ZVDK_DeviceInfo* info);
    // Sets each item in order, stopping at the first failure (an item that cannot be read
    // included), and returns the last result.
    int32_t SetParamValues(const VX::Variant* device, const VX::Variant* paramValues);
    // The network search is not available: ZVDK_NO_NETWORK_SEARCH.
    int32_t FindRemoteDevices(VX::Variant* outList);
    // Drops the unconnected devices, adds one for every registry instance the list does not
    // hold yet, reads the instances' records and sorts the list: 0, or -19 (nothing changed)
    // when the driver key cannot be opened.
    int32_t RefreshLocalDevices();
    // Disconnects and drops every device; 0.
    int32_t ReleaseAll();

private:
    VX::RCPtr<LDeviceBase> FindDeviceUnlocked(const VX::Variant& device) VX_REQUIRES(mLock);
    // Removes the devices that are not connected; they are released after the lock.
    void DropUnconnectedDevices();
    // A new device for the instance unless the list holds one; the held or new device.
    VX::RCPtr<LDeviceBase> AddDevice(const VX::Variant& identifier);

    DeviceList mDevices VX_GUARDED_BY(mLock);
    VX::RCPtr<VX::LRegistryKey> mDriverKey VX_GUARDED_BY(mLock);
    VX::EventLock mLock;
};
