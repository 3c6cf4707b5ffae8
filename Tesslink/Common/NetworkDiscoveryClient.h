#pragma once
// Finds the system's devices on the local network: browses for "_kestrin-device._tcp." in
// "local.", resolves every instance it hears of to an IPv4 address, a port and a TXT record,
// and lists the devices whose product GUID text is one of its filter's. The engine runs the
// browse and resolve callbacks on the core's event thread; the other calls come from any
// thread. At most one client exists in a process at a time (its core is the process's).
//
// What others on the network say is bounded and checked: an instance is known once per
// interface, and a goodbye on one interface forgets it there only; a resolve that is
// withdrawn, given up by the engine or pushed out by newer ones (at most MostResolving run at
// once) is stopped and forgotten; at most MostListed devices are listed; and an answer that
// names no address another machine can be reached at (unspecified, loopback, multicast,
// broadcast, or none in IPv4) lists nothing.
#include "Platform/Mdns/MdnsEngine.h"
#include "Tesslink/Common/DeviceIdentifier.h"
#include "Tesslink/Common/NetworkDiscoveryCore.h"
#include "ZIZizuzorir/System/ThreadAnnotations.h"
#include "ZIZizuzorir/Utilities/Storage/Array.h"
#include "ZIZizuzorir/Utilities/Storage/RCPtrArray.h"
#include "ZIZizuzorir/Utilities/Storage/StringArray.h"

namespace VX
{
class LNetworkDiscoveryClient : public LNetworkDiscoveryCore, public virtual LRefCountedObject
{
public:
    class LDiscoveredDevice;

    static constexpr uint32_t MostResolving = 64;
    static constexpr uint32_t MostListed = 256;

    // A running client, or empty when the engine refuses the browse. The filter holds product
    // GUID texts (32 upper-case hexadecimal digits); an empty filter lists nothing.
    static RCPtr<LNetworkDiscoveryClient> Create(const StringArrayT& productFilter);

    // 0, or E_FAIL when the engine refuses the browse.
    HRESULT StartBrowse();
    // Copies of the listed devices' identifiers, in list order; `devices` is cleared first.
    void GetDiscoveredDevices(Array<DeviceIdentifier>& devices);
    // Replaces the first listed device whose packed identifier equals the given one; false,
    // changing nothing, when none does.
    bool UpdateDiscoveredDevice(const DeviceIdentifier& identifier);
    // Resolves again every listed device with the same packed identifier, address and port.
    void ResolveAgain(const DeviceIdentifier& identifier);

    // Drops the references that devices still resolving hold on the client; 0.
    HRESULT ReleaseInternalReferences() override;
    ~LNetworkDiscoveryClient() override;

private:
    explicit LNetworkDiscoveryClient(const StringArrayT& productFilter);

    static void BrowseCallback(void* client, const Platform::Mdns::BrowseAnswer& answer, bool add);
    void OnBrowseAnswer(const Platform::Mdns::BrowseAnswer& answer, bool add);
    void OnDeviceResolved(LDiscoveredDevice& device);
    // The engine gave up resolving the device.
    void OnDeviceFailed(LDiscoveredDevice& device);
    bool IsKnown(const Platform::Mdns::BrowseAnswer& answer) VX_REQUIRES(mDeviceListLock);
    void StartResolve(LDiscoveredDevice& device);
    // Stops the resolve of the pending device at `index` and takes it off the list; the client
    // reference it held goes to `released`, to be let go of after the lock.
    void ForgetPending(uint32_t index, RCPtrArray<LNetworkDiscoveryClient>& released) VX_REQUIRES(mDeviceListLock);

    StringArrayT mProductFilter;
    Mutex mDeviceListLock;
    RCPtrArray<LDiscoveredDevice> mDiscovered VX_GUARDED_BY(mDeviceListLock);
    RCPtrArray<LDiscoveredDevice> mPending VX_GUARDED_BY(mDeviceListLock);
    Platform::Mdns::BrowseQuestion mBrowseQuestion;
};

// One service instance heard of on one interface, with its resolution.
class LNetworkDiscoveryClient::LDiscoveredDevice : public virtual LRefCountedObject
{
public:
    LDiscoveredDevice(LNetworkDiscoveryClient& client, const Platform::Mdns::DomainName& name,
                      Platform::Mdns::InterfaceId interface);
    ~LDiscoveredDevice() override;

    static void ResolveCallback(void* device, Platform::Mdns::ResolveQuery& query, Platform::Mdns::ServiceInfo& info,
                                bool failed);
    void OnResolved(Platform::Mdns::ResolveQuery& query, Platform::Mdns::ServiceInfo& info, bool failed);

private:
    friend class LNetworkDiscoveryClient;

    // The client that lists the device; it outlives every callback of the device.
    LNetworkDiscoveryClient& mOwner;
    // A reference on the owner while resolving (one of its internal references), else empty;
    // under the owner's device-list lock.
    RCPtr<LNetworkDiscoveryClient> mClient;
    // Written on the event thread while resolving, read under the device-list lock once listed.
    DeviceIdentifier mIdentifier;
    Platform::Mdns::ResolveQuery mQuery;
    Platform::Mdns::ServiceInfo mInfo;
};
}
