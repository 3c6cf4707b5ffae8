#pragma once
// Reference clocks: the time a pin's stream is stamped with. A program assigns a master clock
// to a pin; the driver asks the pin for its clock's interface, which it holds until it releases
// it. Times are in 100 ns units.
#include "Platform/Ks/KsPin.h"

struct KSRESOLUTION
{
    LONGLONG Granularity;
    LONGLONG Error;
};

struct IKsReferenceClock
{
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
    // The clock's time: it stands still while the clock is not running.
    virtual LONGLONG GetTime() = 0;
    // Time as the clock's hardware counts it, running in every state.
    virtual LONGLONG GetPhysicalTime() = 0;
    // The clock's time and, in *systemTime, the system's interrupt time read at that moment.
    virtual LONGLONG GetCorrelatedTime(LONGLONG* systemTime) = 0;
    virtual LONGLONG GetCorrelatedPhysicalTime(LONGLONG* systemTime) = 0;
    virtual NTSTATUS GetResolution(KSRESOLUTION* resolution) = 0;
    virtual NTSTATUS GetState(KSSTATE* state) = 0;

protected:
    ~IKsReferenceClock() = default;
};
using PIKSREFERENCECLOCK = IKsReferenceClock*;

// The pin's master clock, referenced for the caller (release it with Release);
// STATUS_UNSUCCESSFUL when the pin has none.
NTSTATUS KsPinGetReferenceClockInterface(PKSPIN pin, PIKSREFERENCECLOCK* interface);
