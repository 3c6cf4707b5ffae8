#pragma once
// What a property handler of the control filter works with: the handle's client and the
// device behind it. Only the control filter's property files include this.
#include "Streaming/AudioDevice/AudioDeviceBase.h"
#include "Streaming/ControlFilter/ControlClient.h"
#include "Streaming/Device/DeviceContext.h"
#include "Streaming/Interface/PrivatePropertySets.h"

namespace ControlRequests
{
struct Request
{
    ControlClient* Client = nullptr;
    DeviceContext* Device = nullptr;
    AudioDeviceBase* Hardware = nullptr;
    IStreamHub* Streams = nullptr;
    bool Ready = false; // the hardware model exists and is started
    // The hardware model holds its layout and rate: started, or powered down, which keeps them
    // for the resume. What a stream that ended meanwhile changed of them is read then too.
    bool Held = false;
};

inline Request RequestOf(PIRP irp)
{
    Request request;
    request.Client = ControlClient::FromFilter(KsGetFilterFromIrp(irp));
    if (!request.Client || !(request.Device = request.Client->Device()))
        return request;
    request.Hardware = static_cast<AudioDeviceBase*>(request.Device->Hardware());
    request.Streams = request.Device->Streams();
    request.Ready = request.Hardware && request.Device->IsHardwareReady();
    request.Held = request.Ready || (request.Hardware && request.Device->State() == PoweredDown);
    return request;
}

// A device value may have changed.
inline void RaiseChanged(DeviceContext* device)
{
    device->RaiseEvent(DevicePropertySet::Guid, DevicePropertySet::ChangedEvent);
}

inline ULONG& U32(PVOID data)
{
    return *static_cast<ULONG*>(data);
}
}

// Declares a handler whose body runs with `r`, the Request, once the filter carries a client
// (else STATUS_INVALID_PARAMETER_1).
#define CONTROL_HANDLER(name)                                                                                          \
    NTSTATUS name##Body(PIRP irp, PKSIDENTIFIER property, PVOID data, ControlRequests::Request& r);                    \
    NTSTATUS name(PIRP irp, PKSIDENTIFIER property, PVOID data)                                                        \
    {                                                                                                                  \
        ControlRequests::Request r = ControlRequests::RequestOf(irp);                                                  \
        if (!r.Client)                                                                                                 \
            return STATUS_INVALID_PARAMETER_1;                                                                         \
        return name##Body(irp, property, data, r);                                                                     \
    }                                                                                                                  \
    NTSTATUS name##Body([[maybe_unused]] PIRP irp, [[maybe_unused]] PKSIDENTIFIER property,                            \
                        [[maybe_unused]] PVOID data, [[maybe_unused]] ControlRequests::Request& r)
