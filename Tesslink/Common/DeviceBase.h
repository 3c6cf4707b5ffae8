#pragma once
// LDeviceBase: one device instance the client library knows, held by the device manager's
// list. It keeps what is known without talking to the device (identifier and names, attached
// state, last attach and detach times) and declares the operations every kind of device
// implements to reach its server.
//
// The names, the attached state and the times are written by a connecting thread and by the
// registry refresh while other threads read them, so they live under the device's data lock,
// which is held only to copy them, never across pipe I/O or a callback.
#include "Tesslink/Common/DeviceIdentifier.h"
#include "Tesslink/Common/TesslinkApi.h"
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"
#include "ZIZizuzorir/System/Mutex.h"
#include "ZIZizuzorir/Utilities/Storage/ParamLists.h"

#include <cstdint>

class LDeviceBase : public virtual VX::LRefCountedObject
{
public:
    // Copies the identifier's list, name and reserved words; maker's and product's names start
    // empty, the device detached with both times 0.
    explicit LDeviceBase(const VX::DeviceIdentifier& identifier);
    ~LDeviceBase() override;
    LDeviceBase(const LDeviceBase&) = delete;
    LDeviceBase& operator=(const LDeviceBase&) = delete;

    // Whether the device has a live connection to its server. The arguments let a device probe
    // its link when the last contact is older than intervalMs; a local device ignores them.
    virtual bool IsConnected(bool check, uint32_t intervalMs) = 0;
    // 0, or 1 when the server did not answer the claim with true; E_FAIL when already
    // connected, ZVDK_PIPES_NOT_OPENED when the server cannot be reached.
    virtual int32_t Connect(ZVDK_ParamCallback callback, void* context) = 0;
    // Ends the connection; 0.
    virtual int32_t Disconnect() = 0;
    // A subscription (RangesCommand with a VX::ParamRanges, DescriptorsCommand with a
    // VX::ParamDescriptors); no reply is read. 0 or E_FAIL.
    virtual int32_t Request(int32_t code, const VX::Variant* payload) = 0;
    // The values of every parameter in the ranges, or of the listed ones, as a VX::ParamValues:
    // non-negative on success.
    virtual int32_t GetParamRanges(const VX::Variant* ranges, VX::Variant* paramValues) = 0;
    virtual int32_t GetParamValues(const VX::Variant* descriptors, VX::Variant* paramValues) = 0;
    // One parameter's value; -1 when the answer does not hold exactly one.
    virtual int32_t GetParamValue(const VX::ParamDescriptor* descriptor, VX::Variant* value) = 0;
    // A new value for one parameter; no reply is read. 0 or E_FAIL.
    virtual int32_t SetParamValue(const VX::ParamDescriptor* descriptor, const VX::Variant* value) = 0;

    virtual VX::StringW GetName() const;
    virtual VX::StringW GetManufacturerName() const;
    virtual VX::StringW GetProductName() const;
    virtual uint32_t GetReserved1() const;
    virtual uint32_t GetReserved2() const;
    // The reserved words as a device on the network uses them.
    uint32_t GetNetworkAddress() const { return GetReserved1(); }
    uint32_t GetNetworkPort() const { return GetReserved2(); }
    // Replaces the whole stored identifier: list, names and reserved words.
    virtual void SetDeviceInfo(const VX::DeviceIdentifier& identifier);
    // The identifier lists are equal as variants; names and reserved words do not count.
    virtual bool IsSameDevice(const VX::DeviceIdentifier& identifier) const;
    // Reached on this machine.
    virtual bool IsLocal() const;
    // Whether the device confirmed who it is; a device reached on this machine always has.
    virtual bool IsVerified() const;

    // A copy of the stored identifier, names included.
    VX::DeviceIdentifier GetIdentifier() const;

    // The order of device lists: a device with a network location orders by its identifier;
    // otherwise attached devices first, the most recently attached first, then the detached
    // ones, the most recently detached first.
    bool operator<(const LDeviceBase& other) const;

    // What the order reads of a device, copied at once, so that a list is sorted on values
    // that cannot change while it sorts.
    struct OrderKey
    {
        VX::DeviceIdentifier identifier;
        bool attached = false;
        int64_t lastAttachTime = 0;
        int64_t lastDetachTime = 0;
    };
    OrderKey GetOrderKey() const;
    static bool Precedes(const OrderKey& a, const OrderKey& b);

protected:
    void SetName(const VX::StringW& name);
    void SetMakerNames(const VX::StringW& manufacturer, const VX::StringW& product);
    void SetRegistryState(bool attached, int64_t lastAttachTime, int64_t lastDetachTime);

private:
    mutable VX::Mutex mDataLock;
    VX::DeviceIdentifier mIdentifier VX_GUARDED_BY(mDataLock);
    bool mAttached VX_GUARDED_BY(mDataLock) = false;
    int64_t mLastAttachTime VX_GUARDED_BY(mDataLock) = 0; // FILETIME count
    int64_t mLastDetachTime VX_GUARDED_BY(mDataLock) = 0;
};
