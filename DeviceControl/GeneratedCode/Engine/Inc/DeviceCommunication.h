#pragma once
// The engine's side of the device: LDeviceCommunicationBase is what the root module talks to
// for everything beyond its tree (built-in parameters, device parameters, the active-client
// claim), and DeviceCommunicationReceiver is how values come back up to the root.
//
// A transport forwards the requests listed below (the client's, over the client library:
// LDeviceCommunicationInterfaceT<1>, DeviceCommunicationInterface.h); without one they answer
// as stated: -1, false, an emptied out list. The server binds none: its device communication, LDeviceCommunicationInterfaceT<2>, answers the
// built-in parameters itself and is extended by the server's store, which reaches the driver.
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"
#include "ZIZizuzorir/System/Mutex.h"
#include "ZIZizuzorir/Utilities/Storage/Array.h"
#include "ZIZizuzorir/Utilities/Storage/ParamLists.h"

#include <atomic>
#include <functional>

struct ZVDK_DeviceInfo;

// Built-in parameter ids that the device communication answers.
enum BuiltInParamId : int32_t
{
    ConnectionStateParam = -2,  // bool: the device is attached
    ClientIdParam = -3,         // int64: the asking client's id (answered by the client's connection)
    ActiveClientParam = -4,     // the active-client claim; notified as [int64 client id, bool accepted]
    UserDefinedNameParam = -8,  // narrow text
    ManufacturerNameParam = -9, // narrow text
    ProductNameParam = -10,     // narrow text
};

class DeviceCommunicationReceiver
{
public:
    // Values from the device side (device parameters, built-in parameters, claims), each item
    // [value, id, index].
    virtual void ReceiveParamValues(const VX::ParamValues& values) = 0;
    // Turns values saved in an older format into the current one: 0 and `converted` filled,
    // or a failure that drops them.
    virtual int32_t ConvertStoredParamValues(const VX::Array<VX::ParamValue>& stored, int32_t storedVersion,
                                             VX::Array<VX::ParamValue>& converted) = 0;
    // Runs `readAndReport` while the receiver takes nothing else: a device side that reads its
    // device in it and hands over what it read has each value received before anyone's write
    // can reach the device, so that no read older than a write is received after it. Runs it
    // as it is unless the receiver orders its values so.
    virtual void ReceiveExclusively(const std::function<void()>& readAndReport) { readAndReport(); }

protected:
    ~DeviceCommunicationReceiver() = default;
};

class LDeviceCommunicationBase : public virtual VX::LRefCountedObject
{
public:
    // The maker's and the product's names, as the built-in parameters answer them.
    static const WCHAR kManufacturerName[];
    static const WCHAR kProductName[];

    virtual int32_t GetInterfaceType() = 0;
    // The receiver is not held; it must stay until it is replaced or cleared.
    virtual void SetReceiver(DeviceCommunicationReceiver* receiver);
    virtual DeviceCommunicationReceiver* GetReceiver();
    // Binds the transport: E_FAIL, none can be bound here.
    virtual int32_t Initialize();
    // True here; a device side answers whether its device is open.
    virtual bool IsDeviceAttached();
    // Lets `clientId` claim the device: accepted while the device is attached. The outcome
    // goes to the receiver as [[int64 id, bool accepted], -4, empty], so that every client
    // learns who claimed. False without a receiver. Call it with the receiver's own lock held:
    // the root's lock comes before the communication lock.
    virtual bool ClaimActiveClient(int64_t clientId);
    // Returns once a call holding the communication lock has finished.
    virtual void Synchronize();
    virtual void SetActive(bool active);
    // The root has set its receiver and switched the communication on: nothing here; a device
    // side opens its device.
    virtual void OnConnectionChanged();

    // Transport requests: -1 (false, out list emptied) with no transport.
    virtual int32_t FindDevices(const VX::Array<GUID>& productKeys, VX::Array<VX::Variant>& devices);
    virtual int32_t WaitForRemoteDevices(const VX::Array<GUID>& productKeys, VX::Array<VX::Variant>& devices,
                                         int32_t timeoutMs, const int32_t (&searchArguments)[5]);
    virtual int32_t FindRemoteDevices(const VX::Array<GUID>& productKeys, VX::Array<VX::Variant>& devices);
    virtual int32_t ConnectDevice(const VX::Variant& device);
    virtual int32_t RequestParamRanges(const VX::ParamRanges& ranges);
    virtual int32_t RequestParamValues(const VX::ParamDescriptors& descriptors);
    virtual int32_t RequestParamValuesFor(const VX::ParamDescriptor& descriptor);
    virtual int32_t GetParamRanges(const VX::ParamRanges& ranges, VX::ParamValues& values);
    virtual int32_t GetParamValues(const VX::ParamDescriptors& descriptors, VX::ParamValues& values);
    virtual int32_t SetParamValues(const VX::ParamValues& values);
    virtual bool IsDeviceConnected(int32_t flags, int32_t timeoutMs);
    virtual int32_t GetDeviceIdentifier(VX::Variant& identifier);
    virtual int32_t DisconnectDevice();
    virtual int32_t GetDeviceInfo(const VX::Variant& device, ZVDK_DeviceInfo* info);
    virtual int32_t GetUserDefinedName(VX::Variant& name);
    virtual int32_t SetUserDefinedName(const VX::Variant& name);

    // Built-in parameters: -2 the attached state (bool), -8 GetUserDefinedName's answer, -9
    // and -10 the names (narrow text), 0; any other id E_FAIL, `value` untouched.
    virtual int32_t GetParamValue(const VX::ParamDescriptor& descriptor, VX::Variant& value);
    // -4 claims for the value's int64 client id: 0 accepted, 1 refused, E_FAIL without a
    // receiver. -8 sets the user-defined name and, when that worked, tells the receiver. Any
    // other id E_FAIL.
    virtual int32_t SetParamValue(const VX::ParamDescriptor& descriptor, const VX::Variant& value);
    // Which pair of names the product has: 0.
    virtual int32_t GetProductNameIndex(int32_t& index);

    bool IsActive() const { return mActive.load(std::memory_order_acquire); }

private:
    VX::Mutex mLock;
    std::atomic<bool> mActive{false};
    std::atomic<DeviceCommunicationReceiver*> mReceiver{nullptr};
};

template <int Kind>
class LDeviceCommunicationInterfaceT;

// The server's device communication: no transport, built-in parameters answered here.
template <>
class LDeviceCommunicationInterfaceT<2> : public LDeviceCommunicationBase
{
public:
    int32_t GetInterfaceType() override { return 2; }
};
