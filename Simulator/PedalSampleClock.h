#pragma once
// The pedal's own sample clock, counted in frames against the bus's (micro)frame ticks: it
// runs at its nominal rate times (1 + ppm / 10^6), so that the host sees a device that is a
// little fast or slow, as real crystals are.
#include "Platform/Base/WinDef.h"

class PedalSampleClock
{
public:
    // `ticksPerSecond`: 8000 for a high-speed device (one tick per microframe), else 1000.
    PedalSampleClock(ULONG ticksPerSecond, ULONG rate, LONG ppm);

    // From tick `tick` on, the clock runs at `rate` Hz off by `ppm`; the count so far stays.
    void Set(ULONGLONG tick, ULONG rate, LONG ppm);
    ULONG Rate() const { return mRate; }
    LONG Ppm() const { return mPpm; }

    // Frames the clock produced in the ticks before `tick`: the index of the first frame of
    // `tick`. Never decreases as `tick` grows.
    ULONGLONG FramesBefore(ULONGLONG tick) const;

private:
    ULONG mTicksPerSecond;
    ULONG mRate;
    LONG mPpm;
    ULONGLONG mBaseTick = 0;
    ULONGLONG mBaseFrames = 0;
};
