#pragma once
// The application's clock: seconds since it was made, summed from the system's millisecond
// counter, so that the counter's wrap (every 49.7 days) does not turn it back.
#include <cstdint>

namespace VX
{
class ApplicationClock
{
public:
    explicit ApplicationClock(uint32_t startTick) : mLastTick(startTick) {}

    // The seconds up to `tick` (a later reading of the counter). Readings further apart than
    // half the counter's range would count backwards: the counter is read often.
    double Advance(uint32_t tick)
    {
        mSeconds += static_cast<int32_t>(tick - mLastTick) / 1000.0;
        mLastTick = tick;
        return mSeconds;
    }

private:
    uint32_t mLastTick;
    double mSeconds = 0;
};
}
