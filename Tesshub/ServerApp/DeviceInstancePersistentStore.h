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
// Values: "Version" (the format version, 1), "Param" and five digits per module offset,
// "LastPath" (the control filter's interface path, the service's) and "Initialized" (set true
// here once the opened device has answered; the service clears it).
//
// Locks, outer first: the attached lock (opening and releasing the device), a driver's lock,
// the notification lock (reports to the module tree), the root lock. Opening the device
// therefore switches the driver's notifications on after its report, not inside it.
#include "DeviceControl/GeneratedCode/Engine/Inc/DeviceCommunication.h"
#include "DeviceControl/GeneratedCode/Engine/Inc/ParamCache.h"
#include "Tesshub/ServerApp/Driver.h"
#include "Tesslink/Common/DeviceIdentifier.h"
#include "ZIZizuzorir/System/Event.h"
#include "ZIZizuzorir/System/EventGatedThreader.h"
#include "ZIZizuzorir/System/Mutex.h"
#include "ZIZizuzorir/System/RegistryKey.h"

#include <atomic>

class LDeviceInstancePersistentStore : public LParamCache,
                                       public LDeviceCommunicationInterfaceT<2>,
                                       private IDriverNotificationReceiver
{
public:
    // The module parameters the cache holds.
    static constexpr int32_t kParamCount = 12;

    // For the identifier's instance. Raises a runtime error when the instance's keys cannot be
    // reached for writing: "Access Denied when opening device attached registry key." for a
    // process without write access to the machine's registry, else the store's failure in words
    // (a damaged or full store, naming its file).
    explicit LDeviceInstancePersistentStore(const VX::Variant& identifier);
    // Stops the Attached watch and releases the device.
    ~LDeviceInstancePersistentStore() override;

    // The device parameter (-255 to -235) of a driver parameter and back; 0 for none.
    static int32_t DeviceParamToDriverParam(int32_t deviceParam);
    static int32_t DriverParamToDeviceParam(int32_t driverParam);

    // The instance key's path below HKEY_LOCAL_MACHINE (view of the program's bitness).
    static VX::StringW InstanceKeyPath(const VX::DeviceIdentifier& identifier);

    // Reports to the module tree go to `receiver`. Changing it waits for a report in
    // progress, so that once the receiver is cleared none reaches the old one: the tree's
    // teardown relies on it, while the watch and the driver's threads still report.
    void SetReceiver(DeviceCommunicationReceiver* receiver) override;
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

    // Device parameters go to the driver (E_FAIL while the device is not open); every other id
    // to the built-in parameters.
    using LParamCache::GetParamValue;
    using LParamCache::SetParamValue;
    int32_t GetParamValue(const VX::ParamDescriptor& descriptor, VX::Variant& value) override;
    int32_t SetParamValue(const VX::ParamDescriptor& descriptor, const VX::Variant& value) override;

    // Loads the saved module values into the cache. Values of another format version are
    // handed to the receiver to convert, and dropped from the key; a key without a version
    // loses its values and is marked with `formatVersion`.
    void LoadParamValues(int32_t formatVersion) override;
    // Writes "Param" and the offset in five digits. A value the registry does not take (a full or
    // damaged store, say) is the registry's result as an HRESULT, and the debug output says why.
    int32_t SaveParamValue(int32_t offset, const VX::Variant& value) override;

    // Stops the Attached watch: the watch thread no longer refers to the store.
    HRESULT ReleaseInternalReferences() override;

private:
    class AttachedStateMonitor;

    // A device value reported up as its device parameter; -4 the device answered (-2 true),
    // -3 it went away (-2 false). E_FAIL without a receiver or for an unknown id.
    int32_t OnDriverNotification(int32_t driverParamId, const void* data, uint32_t size) override;
    // A poll's reads and reports, under the notification lock and the receiver's exclusion (the
    // module tree's root lock, which clients' writes hold).
    void ReadExclusively(const std::function<void()>& readAndReport) override;
    // Opens (true) or releases (false) the device.
    void SetAttached(bool attached) VX_REQUIRES(mAttachedLock);
    // The watch fired: re-arms it and follows the Attached value.
    void OnAttachedChanged();
    bool ReadAttached() VX_REQUIRES(mAttachedLock);
    // Asks the opened device for its firmware version until it answers, reopening it between
    // tries while the instance stays attached: 0, or E_FAIL.
    int32_t ProbeDevice() VX_REQUIRES(mAttachedLock);
    VX::StringW GetLastPath();
    VX::RCPtr<LDriver> CurrentDriver();
    // Makes `driver` the held one; the one it replaces stops its event threads first.
    void HoldDriver(const VX::RCPtr<LDriver>& driver) VX_REQUIRES(mAttachedLock);
    void StopWatch();

    const VX::DeviceIdentifier mIdentifier;
    const VX::RCPtr<VX::LRegistryKey> mInstanceKey;
    VX::RCPtr<VX::LRegistryKey> mAttachedKey;
    VX::Mutex mAttachedLock;     // reading the Attached state and opening or releasing the device
    VX::Mutex mNotificationLock; // reports to the module tree, reading "LastPath"
    VX::Mutex mDriverLock;       // innermost: the held driver pointer
    VX::RCPtr<VX::LEvent> mWatchEvent;
    VX::RCPtr<VX::LEventGatedThreader> mWatchThread;
    std::atomic<bool> mDeviceOpen{false};
    VX::RCPtr<LDriver> mDriver VX_GUARDED_BY(mDriverLock);
    uint8_t mTransfer[512] = {}; // driver reads; used under the root lock only
};
