/*
 * Holds the identifier, names, attached state and times of one device and puts devices in list
 * order. The getters copy these values out under the data lock, so a caller works on a snapshot
 * that may be out of date by the time it is used. Sorting goes through GetOrderKey, which copies
 * what the order needs under one lock, and Precedes, which compares the copies without locking.
 */
#include "Tesslink/Common/DeviceBase.h"

LDeviceBase::LDeviceBase(const VX::DeviceIdentifier& identifier) : mIdentifier(identifier)
{
    // Only the list, the user-defined name and the reserved words come with the identifier;
    // the maker's and product's names are the server's to give.
    mIdentifier.SetManufacturerName(VX::StringW());
    mIdentifier.SetProductName(VX::StringW());
}

LDeviceBase::~LDeviceBase() = default;

VX::StringW LDeviceBase::GetName() const
{
    VX::CAutoLock guard(&mDataLock);
    return mIdentifier.GetName();
}

VX::StringW LDeviceBase::GetManufacturerName() const
{
    VX::CAutoLock guard(&mDataLock);
    return mIdentifier.GetManufacturerName();
}

VX::StringW LDeviceBase::GetProductName() const
{
    VX::CAutoLock guard(&mDataLock);
    return mIdentifier.GetProductName();
}

uint32_t LDeviceBase::GetReserved1() const
{
    VX::CAutoLock guard(&mDataLock);
    return mIdentifier.GetReserved1();
}

uint32_t LDeviceBase::GetReserved2() const
{
    VX::CAutoLock guard(&mDataLock);
    return mIdentifier.GetReserved2();
}

// Names set earlier through SetName or SetMakerNames are lost unless the new identifier carries
// them.
void LDeviceBase::SetDeviceInfo(const VX::DeviceIdentifier& identifier)
{
    VX::CAutoLock guard(&mDataLock);
    mIdentifier = identifier;
}

bool LDeviceBase::IsSameDevice(const VX::DeviceIdentifier& identifier) const
{
    VX::CAutoLock guard(&mDataLock);
    return static_cast<const VX::Variant&>(mIdentifier) == static_cast<const VX::Variant&>(identifier);
}

bool LDeviceBase::IsLocal() const
{
    return true;
}

bool LDeviceBase::IsVerified() const
{
    return true;
}

VX::DeviceIdentifier LDeviceBase::GetIdentifier() const
{
    VX::CAutoLock guard(&mDataLock);
    return mIdentifier;
}

void LDeviceBase::SetName(const VX::StringW& name)
{
    VX::CAutoLock guard(&mDataLock);
    mIdentifier.SetName(name);
}

void LDeviceBase::SetMakerNames(const VX::StringW& manufacturer, const VX::StringW& product)
{
    // Both names change under one lock, so a copy from GetIdentifier holds the old pair or the new
    // one, not a mix.
    VX::CAutoLock guard(&mDataLock);
    mIdentifier.SetManufacturerName(manufacturer);
    mIdentifier.SetProductName(product);
}

void LDeviceBase::SetRegistryState(bool attached, int64_t lastAttachTime, int64_t lastDetachTime)
{
    VX::CAutoLock guard(&mDataLock);
    mAttached = attached;
    mLastAttachTime = lastAttachTime;
    mLastDetachTime = lastDetachTime;
}

LDeviceBase::OrderKey LDeviceBase::GetOrderKey() const
{
    VX::CAutoLock guard(&mDataLock);
    return OrderKey{mIdentifier, mAttached, mLastAttachTime, mLastDetachTime};
}

// Holding both locks at once could deadlock two threads that compare the same pair in opposite
// order.
bool LDeviceBase::operator<(const LDeviceBase& other) const
{
    // One device's lock at a time: the keys are copied, then compared.
    return Precedes(GetOrderKey(), other.GetOrderKey());
}

bool LDeviceBase::Precedes(const OrderKey& a, const OrderKey& b)
{
    // A nonzero location on either side is enough to order the pair by identifier.
    if (a.identifier.GetInstanceLocation() != 0 || b.identifier.GetInstanceLocation() != 0)
        return static_cast<const VX::Variant&>(a.identifier) < static_cast<const VX::Variant&>(b.identifier);
    if (a.attached != b.attached)
        return a.attached;
    // The later time goes first: 200 precedes 100. Equal times give false both ways, as a strict
    // order needs.
    if (a.attached)
        return a.lastAttachTime > b.lastAttachTime;
    return a.lastDetachTime > b.lastDetachTime;
}
