#pragma once
// What the server's connection manager and client connections see of the device they serve:
// LConnectedDevice, the engine's face, and IDeviceNotificationReceiver, through which the
// engine hands every committed change to the connection manager.
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"
#include "ZIZizuzorir/Utilities/Storage/Array.h"
#include "ZIZizuzorir/Utilities/Storage/ParamLists.h"
#include "ZIZizuzorir/Utilities/Storage/StringFwd.h"

class LConnectedDevice : public virtual VX::LRefCountedObject
{
public:
    // The values of ids first .. first + count - 1 that have one, handed to the change
    // receiver as one ordinary change list: 0.
    virtual int32_t PublishParamValues(int32_t firstId, int32_t count) = 0;
    // Module parameters from the cache, negative ids from the device side; `value` is empty
    // unless found.
    virtual int32_t GetParamValue(const VX::ParamDescriptor& descriptor, VX::Variant& value) = 0;
    // A client's write. Negative: refused and not committed; the caller subscribes its
    // client to the parameter, so that the client receives the value the device kept. The
    // active-client claim (-4) is refused here: a client claims only through ClaimActiveClient.
    virtual int32_t SetParamValue(const VX::ParamDescriptor& descriptor, const VX::Variant& value) = 0;
    // The claim of the client connection whose own id is `clientId`: 0 accepted (the device is
    // attached), 1 refused, E_FAIL when the engine has not started. Every client is told the
    // outcome as a lone -4 change [int64 id, bool accepted].
    virtual int32_t ClaimActiveClient(int64_t clientId) = 0;
    // Whether the device instance is open: the server stays while it is.
    virtual bool IsDeviceAttached() = 0;
    virtual bool IsMeterParam(int32_t id) = 0;
    virtual int32_t GetMeterInterval() = 0;
    virtual int32_t SetMeterInterval(int32_t interval) = 0;
    virtual int32_t GetDeviceIdentifier(VX::Variant& identifier) = 0;
    virtual int32_t GetUserDefinedName(VX::StringW& name) = 0;
};

// No parameter the engine serves is indexed: neither the module parameters (0 to 11) nor the
// built-in and device parameters (negative ids). A descriptor that gives one of them an index
// therefore names nothing: it is answered as an unknown index (an empty value), subscribes
// nothing, and a write of it is refused. (Ids above the tree are unknown with or without one.)
bool NamesNoParam(const VX::ParamDescriptor& descriptor);

class IDeviceNotificationReceiver
{
public:
    // Changes the engine committed (`changes` valid for the call only). Called on the thread
    // that made the change, with the engine's root lock held: copy what is needed and return;
    // never wait for a client's request there. `device` is not handed over: a report may come
    // while the engine is being torn down, which waits for it.
    virtual void OnParamValuesChanged(LConnectedDevice& device, const VX::Array<VX::ParamValue>& changes,
                                      int32_t notificationType) = 0;

protected:
    ~IDeviceNotificationReceiver() = default;
};
