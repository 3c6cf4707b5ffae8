#include "Tesslink/Common/NetworkDiscoveryClient.h"

#include "Tesslink/Common/NetworkDiscoveryTxt.h"

namespace VX
{
namespace
{
using namespace Platform::Mdns;

const char* const kServiceType = "_kestrin-device._tcp.";
const char* const kDomain = "local.";
constexpr uint32_t kClientCacheEntities = 64;

bool SamePacked(const DeviceIdentifier& a, const DeviceIdentifier& b)
{
    return static_cast<const Variant&>(a) == static_cast<const Variant&>(b);
}

// Whether an IPv4 address (host order) can be a device on another machine: an answer naming an
// unspecified (0.0.0.0/8), loopback (127.0.0.0/8), multicast (224.0.0.0/4) or the broadcast
// address would send its users to this machine or to everyone.
bool OnTheNetwork(uint32_t address)
{
    const uint32_t first = address >> 24;
    return first != 0 && first != 127 && (first < 224 || first > 239) && address != 0xFFFFFFFFu;
}

// Whether an answer heard on `answered` concerns what is known on `known`: each interface
// speaks for itself, and 0 for every one.
bool SameInterface(InterfaceId known, InterfaceId answered)
{
    return answered == kAnyInterface || known == answered;
}
}

RCPtr<LNetworkDiscoveryClient> LNetworkDiscoveryClient::Create(const StringArrayT& productFilter)
{
    RCPtr<LNetworkDiscoveryClient> client(new LNetworkDiscoveryClient(productFilter));
    if (client->StartBrowse() != 0)
        return nullptr;
    return client;
}

LNetworkDiscoveryClient::LNetworkDiscoveryClient(const StringArrayT& productFilter)
    : LNetworkDiscoveryCore(kClientCacheEntities, false), mProductFilter(productFilter)
{
}

LNetworkDiscoveryClient::~LNetworkDiscoveryClient()
{
    {
        CAutoLock lock(&mCoreLock);
        Engine().StopBrowse(mBrowseQuestion);
    }
    Shutdown();
}

HRESULT LNetworkDiscoveryClient::StartBrowse()
{
    DomainName type;
    DomainName domain;
    MakeDomainName(kServiceType, type);
    MakeDomainName(kDomain, domain);
    CAutoLock lock(&mCoreLock);
    if (Engine().StartBrowse(mBrowseQuestion, type, domain, kAnyInterface, &BrowseCallback, this) != 0)
        return E_FAIL;
    return 0;
}

void LNetworkDiscoveryClient::BrowseCallback(void* client, const BrowseAnswer& answer, bool add)
{
    static_cast<LNetworkDiscoveryClient*>(client)->OnBrowseAnswer(answer, add);
}

// Whether a device of that instance on that interface is already resolving or listed: a
// repeated announcement must not grow the lists and the resolves.
bool LNetworkDiscoveryClient::IsKnown(const BrowseAnswer& answer)
{
    for (const auto* list : {&mPending, &mDiscovered})
        for (uint32_t i = 0; i < list->GetCount(); ++i)
        {
            const LDiscoveredDevice& device = **list->GetAt(i);
            if (device.mInfo.Interface == answer.Interface && SameDomainName(device.mInfo.Name, answer.Target))
                return true;
        }
    return false;
}

void LNetworkDiscoveryClient::OnBrowseAnswer(const BrowseAnswer& answer, bool add)
{
    if (answer.RecordType != kRecordTypePtr)
        return;
    // Client references let go of after the lock: one may be the client's last.
    RCPtrArray<LNetworkDiscoveryClient> released;
    RCPtr<LDiscoveredDevice> device;
    {
        CAutoLock lock(&mDeviceListLock);
        if (!add)
        {
            // A goodbye forgets the instance on its own interface only, listed or resolving.
            auto withdrawn = [&](const LDiscoveredDevice& known) {
                return SameInterface(known.mInfo.Interface, answer.Interface) &&
                       SameDomainName(known.mInfo.Name, answer.Target);
            };
            for (uint32_t i = mDiscovered.GetCount(); i-- > 0;)
                if (withdrawn(**mDiscovered.GetAt(i)))
                    mDiscovered.RemoveItems(i, 1);
            for (uint32_t i = mPending.GetCount(); i-- > 0;)
                if (withdrawn(**mPending.GetAt(i)))
                    ForgetPending(i, released);
        }
        else if (!IsKnown(answer))
        {
            // The oldest resolve makes room: it has had the longest to be answered.
            if (mPending.GetCount() >= MostResolving)
                ForgetPending(0, released);
            device = new LDiscoveredDevice(*this, answer.Target, answer.Interface);
            AddInternalReference();
            mPending.InsertAt(mPending.GetCount(), device);
        }
    }
    if (device)
        StartResolve(*device);
}

void LNetworkDiscoveryClient::ForgetPending(uint32_t index, RCPtrArray<LNetworkDiscoveryClient>& released)
{
    LDiscoveredDevice& device = **mPending.GetAt(index);
    Engine().StopResolve(device.mQuery);
    if (device.mClient)
    {
        DropInternalReference();
        released.InsertAt(released.GetCount(), device.mClient);
        device.mClient = nullptr;
    }
    mPending.RemoveItems(index, 1);
}

// A resolve that cannot start leaves the device pending: it holds its client reference until
// the client lets its internal references go.
void LNetworkDiscoveryClient::StartResolve(LDiscoveredDevice& device)
{
    Engine().StartResolve(device.mQuery, device.mInfo, &LDiscoveredDevice::ResolveCallback, &device);
}

void LNetworkDiscoveryClient::OnDeviceResolved(LDiscoveredDevice& device)
{
    // Let go after the lock: the reference may be the client's last.
    RCPtr<LNetworkDiscoveryClient> reference;
    CAutoLock lock(&mDeviceListLock);
    if (!device.mClient)
        return;
    Engine().StopResolve(device.mQuery);
    DropInternalReference();
    reference = std::move(device.mClient);
    RCPtr<LDiscoveredDevice> held(&device);
    for (uint32_t i = mPending.GetCount(); i-- > 0;)
        if (mPending.GetAt(i)->Get() == &device)
        {
            mPending.RemoveItems(i, 1);
            break;
        }
    // Only a device another machine can be reached at is listed, and no more than the list holds.
    if (!OnTheNetwork(device.mIdentifier.GetNetworkAddress()) || mDiscovered.GetCount() >= MostListed)
        return;
    const StringW product = device.mIdentifier.GetProductGUIDString();
    for (uint32_t i = 0; i < mProductFilter.GetCount(); ++i)
        if (*mProductFilter.GetAt(i) == product)
        {
            mDiscovered.InsertAt(mDiscovered.GetCount(), held);
            break;
        }
}

void LNetworkDiscoveryClient::OnDeviceFailed(LDiscoveredDevice& device)
{
    RCPtrArray<LNetworkDiscoveryClient> released;
    CAutoLock lock(&mDeviceListLock);
    for (uint32_t i = mPending.GetCount(); i-- > 0;)
        if (mPending.GetAt(i)->Get() == &device)
        {
            ForgetPending(i, released);
            break;
        }
}

void LNetworkDiscoveryClient::GetDiscoveredDevices(Array<DeviceIdentifier>& devices)
{
    devices.SetCount(0);
    CAutoLock lock(&mDeviceListLock);
    for (uint32_t i = 0; i < mDiscovered.GetCount(); ++i)
        devices.InsertAt(devices.GetCount(), (*mDiscovered.GetAt(i))->mIdentifier);
}

bool LNetworkDiscoveryClient::UpdateDiscoveredDevice(const DeviceIdentifier& identifier)
{
    CAutoLock lock(&mDeviceListLock);
    for (uint32_t i = 0; i < mDiscovered.GetCount(); ++i)
    {
        LDiscoveredDevice& device = **mDiscovered.GetAt(i);
        if (SamePacked(device.mIdentifier, identifier))
        {
            device.mIdentifier = identifier;
            return true;
        }
    }
    return false;
}

void LNetworkDiscoveryClient::ResolveAgain(const DeviceIdentifier& identifier)
{
    RCPtrArray<LDiscoveredDevice> moved;
    {
        CAutoLock lock(&mDeviceListLock);
        for (uint32_t i = 0; i < mDiscovered.GetCount();)
        {
            RCPtr<LDiscoveredDevice> device = *mDiscovered.GetAt(i);
            const DeviceIdentifier& listed = device->mIdentifier;
            if (!SamePacked(listed, identifier) || listed.GetNetworkAddress() != identifier.GetNetworkAddress() ||
                listed.GetNetworkPort() != identifier.GetNetworkPort())
            {
                ++i;
                continue;
            }
            mDiscovered.RemoveItems(i, 1);
            device->mClient = this;
            AddInternalReference();
            mPending.InsertAt(mPending.GetCount(), device);
            moved.InsertAt(moved.GetCount(), device);
        }
    }
    for (uint32_t i = 0; i < moved.GetCount(); ++i)
        StartResolve(**moved.GetAt(i));
    // A device forgotten on the event thread meanwhile (withdrawn, or pushed out) must not go
    // on resolving once this call lets go of it.
    for (uint32_t i = 0; i < moved.GetCount(); ++i)
    {
        LDiscoveredDevice& device = **moved.GetAt(i);
        bool pending = false;
        {
            CAutoLock lock(&mDeviceListLock);
            for (uint32_t j = 0; j < mPending.GetCount() && !pending; ++j)
                pending = mPending.GetAt(j)->Get() == &device;
        }
        if (!pending)
            Engine().StopResolve(device.mQuery);
    }
}

HRESULT LNetworkDiscoveryClient::ReleaseInternalReferences()
{
    // The references leave after the lock; none of them is the last (the caller holds one).
    RCPtrArray<LNetworkDiscoveryClient> references;
    CAutoLock lock(&mDeviceListLock);
    for (uint32_t i = 0; i < mPending.GetCount(); ++i)
    {
        LDiscoveredDevice& device = **mPending.GetAt(i);
        if (!device.mClient)
            continue;
        references.InsertAt(references.GetCount(), device.mClient);
        device.mClient = nullptr;
        DropInternalReference();
    }
    return 0;
}

LNetworkDiscoveryClient::LDiscoveredDevice::LDiscoveredDevice(LNetworkDiscoveryClient& client, const DomainName& name,
                                                              InterfaceId interface)
    : mOwner(client), mClient(&client)
{
    mIdentifier.Clear();
    mInfo.Name = name;
    mInfo.Interface = interface;
}

LNetworkDiscoveryClient::LDiscoveredDevice::~LDiscoveredDevice() = default;

void LNetworkDiscoveryClient::LDiscoveredDevice::ResolveCallback(void* device, ResolveQuery& query, ServiceInfo& info,
                                                                 bool failed)
{
    static_cast<LDiscoveredDevice*>(device)->OnResolved(query, info, failed);
}

void LNetworkDiscoveryClient::LDiscoveredDevice::OnResolved(ResolveQuery& query, ServiceInfo& info, bool failed)
{
    if (&query != &mQuery || &info != &mInfo)
        return;
    if (failed)
    {
        mOwner.OnDeviceFailed(*this);
        return;
    }
    if (info.Type == AddressType::None || info.Port == 0 || info.Txt.empty())
        return;
    if (info.Type == AddressType::IPv4)
    {
        const uint8_t* a = info.Address;
        mIdentifier.SetNetworkAddress(uint32_t{a[0]} << 24 | uint32_t{a[1]} << 16 | uint32_t{a[2]} << 8 | a[3]);
        mIdentifier.SetNetworkPort(info.Port);
        ParseDiscoveryTxtRecord(info.Txt.data(), info.Txt.size(), mIdentifier);
    }
    mOwner.OnDeviceResolved(*this);
}
}
