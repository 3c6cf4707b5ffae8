/*
 * Combines the clock's seconds and nanoseconds into one tick count and reports its fixed rate.
 */
#include "Platform/Core/PerformanceCounter.h"

#include <ctime>

namespace
{
constexpr LONGLONG kTicksPerSecond = 10'000'000;
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* count)
{
    if (!count)
        return FALSE;
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // 2 s and 350 ns give 20,000,003: the division drops what is below one tick.
    count->QuadPart = static_cast<LONGLONG>(now.tv_sec) * kTicksPerSecond + now.tv_nsec / 100;
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency)
{
    if (!frequency)
        return FALSE;
    frequency->QuadPart = kTicksPerSecond;
    return TRUE;
}
