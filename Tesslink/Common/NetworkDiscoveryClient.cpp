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
    if (add)
    {
        RCPtr<LDiscoveredDevice> device;
        {
            CAutoLock lock(&mDeviceListLock);
            if (IsKnown(answer))
                return;
            device = new LDiscoveredDevice(*this, answer.Target, answer.Interface);
            AddInternalReference();
            mPending.InsertAt(mPending.GetCount(), device);
        }
        StartResolve(*device);
        return;
    }
    CAutoLock lock(&mDeviceListLock);
    for (uint32_t i = mDiscovered.GetCount(); i-- > 0;)
        if (SameDomainName((*mDiscovered.GetAt(i))->mInfo.Name, answer.Target))
            mDiscovered.RemoveItems(i, 1);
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
    const StringW product = device.mIdentifier.GetProductGUIDString();
    for (uint32_t i = 0; i < mProductFilter.GetCount(); ++i)
        if (*mProductFilter.GetAt(i) == product)
        {
            mDiscovered.InsertAt(mDiscovered.GetCount(), held);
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

void LNetworkDiscoveryClient::LDiscoveredDevice::ResolveCallback(void* device, ResolveQuery& query, ServiceInfo& info)
{
    static_cast<LDiscoveredDevice*>(device)->OnResolved(query, info);
}

void LNetworkDiscoveryClient::LDiscoveredDevice::OnResolved(ResolveQuery& query, ServiceInfo& info)
{
    if (&query != &mQuery || &info != &mInfo)
        return;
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
