#pragma once
// The notifications the device context takes from the hardware model and from the stream hub.
// They may arrive at DISPATCH_LEVEL (USB completions, timers), so anything that must run at
// PASSIVE_LEVEL is moved to a work item by the context.
#include "Platform/Base/WinDef.h"

// From the hardware model; operations in slot order.
struct IDeviceEvents
{
    virtual void NotifyClockChanged(PVOID clockSelection, ULONG clockStatus, ULONG sampleRate) = 0;
    virtual void RebuildWaveFilters() = 0;
    virtual void NotifyDeviceChanged() = 0;
    virtual void NotifyDeviceRequestEvent() = 0;
    virtual void NotifyDeviceChangedAgain() = 0;
    virtual void OnStreamStateChanged(ULONG state) = 0;
    virtual void OnStreamRateChanged(ULONG previous, ULONG current) = 0;

protected:
    ~IDeviceEvents() = default;
};

// From the stream hub.
struct IStreamEvents
{
    virtual void OnStreamStateChanged(ULONG state) = 0;
    virtual void OnStreamRateChanged(ULONG layoutId, ULONG rate) = 0;

protected:
    ~IStreamEvents() = default;
};
