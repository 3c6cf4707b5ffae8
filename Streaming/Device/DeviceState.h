#pragma once
// Plug and Play and power states of a device, as the device context records them.
#include "Platform/Base/WinDef.h"

enum DeviceState : ULONG
{
    NotStarted = 0,
    Started = 1,
    StopPending = 2,
    RemovePending = 3,
    SurpriseRemovalPending = 4,
    Stopped = 5,
    SurpriseRemoved = 6,
    Removed = 7,
    PoweredDown = 8,
};

// Why the hardware side is stopped.
enum HardwareStopReason : ULONG
{
    StopAfterFailedStart = 0,
    StopNormal = 5,
    StopHardwareGone = 6,
    StopPowerDown = 8,
};
