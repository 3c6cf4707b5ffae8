#pragma once
// The stepped clock of tolvar-devhost, moved by its control socket ("step UNITS"), for runs in
// device time: the host program advances it in small steps while it streams.
#include <string>

class DeviceHostClock
{
public:
    DeviceHostClock();
    ~DeviceHostClock();
    DeviceHostClock(const DeviceHostClock&) = delete;
    DeviceHostClock& operator=(const DeviceHostClock&) = delete;

    bool Connected() const { return mSocket >= 0; }
    // Advances the clock by `units` of 100 ns; false when the device host refused or is gone.
    bool Step(long long units);

private:
    int mSocket = -1;
};
