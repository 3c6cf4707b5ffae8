/*
 * Converts performance counter readings to microseconds and times intervals as the difference of
 * two such readings.
 */
#include "Tesslink/Common/HighResolutionTimer.h"

#include "Platform/Core/PerformanceCounter.h"

namespace VX
{
namespace
{
constexpr int64_t kMicrosecondsPerSecond = 1'000'000;

// Read once; two threads racing on the first call both store the same value.
int64_t Frequency()
{
    static const int64_t frequency = [] {
        LARGE_INTEGER value{};
        QueryPerformanceFrequency(&value);
        // At least 1, because the conversion divides by it.
        return value.QuadPart > 0 ? value.QuadPart : 1;
    }();
    return frequency;
}
}

int64_t CounterToMicroseconds(int64_t counter, int64_t frequency)
{
    // At 10,000,000 ticks per second, 25,000,000 ticks split into 2 seconds and 5,000,000 ticks,
    // giving 2,000,000 + 500,000 microseconds. The remainder stays below the frequency, which
    // bounds its product.
    int64_t seconds = counter / frequency;
    int64_t remainder = counter % frequency;
    return seconds * kMicrosecondsPerSecond + remainder * kMicrosecondsPerSecond / frequency;
}

int64_t GetMicroseconds()
{
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    return CounterToMicroseconds(counter.QuadPart, Frequency());
}

void HighResolutionTimer::Start()
{
    mStart = GetMicroseconds();
    mRunning = true;
}

void HighResolutionTimer::Stop()
{
    mStop = GetMicroseconds();
    mRunning = false;
}

int64_t HighResolutionTimer::GetElapsed() const
{
    return (mRunning ? GetMicroseconds() : mStop) - mStart;
}
}
