/*
 * Answers the kernel's time queries and clock controls by passing them to the one KernelScheduler.
 * Interrupt time, performance counter and tick count all derive from its interrupt time, so they
 * advance together; system time is asked for separately.
 */
#include "Platform/Kernel/Clock.h"

#include "Platform/Kernel/Scheduler.h"

namespace
{
// One clock interrupt every 15.625 ms, as on a default Windows machine.
constexpr ULONG kTimeIncrement = 156250;
// One count per 100 ns, the unit of interrupt time, which is why KeQueryPerformanceCounter returns
// that time unscaled. Another frequency would need a conversion there.
constexpr LONGLONG kPerformanceFrequency = 10'000'000;
}

ULONGLONG KeQueryInterruptTime()
{
    return static_cast<ULONGLONG>(KernelScheduler::Get().InterruptTime());
}

void KeQuerySystemTime(LARGE_INTEGER* currentTime)
{
    currentTime->QuadPart = KernelScheduler::Get().SystemTime();
}

LARGE_INTEGER KeQueryPerformanceCounter(LARGE_INTEGER* frequency)
{
    if (frequency)
        frequency->QuadPart = kPerformanceFrequency;
    LARGE_INTEGER counter;
    counter.QuadPart = KernelScheduler::Get().InterruptTime();
    return counter;
}

void KeQueryTickCount(LARGE_INTEGER* tickCount)
{
    // Whole interrupts only: 1,000,000 units (100 ms) give 6 ticks, not 6.4.
    tickCount->QuadPart = KernelScheduler::Get().InterruptTime() / kTimeIncrement;
}

ULONG KeQueryTimeIncrement()
{
    return kTimeIncrement;
}

ULONG ExSetTimerResolution(ULONG desiredTime, BOOLEAN)
{
    return desiredTime;
}

void KernelClockUseStepped()
{
    KernelScheduler::Get().UseStepped();
}

bool KernelClockIsStepped()
{
    return KernelScheduler::Get().IsStepped();
}

void KernelClockAdvance(LONGLONG interval)
{
    KernelScheduler::Get().Advance(interval);
}

void KernelClockSetSystemTime(LONGLONG systemTime)
{
    KernelScheduler::Get().SetSystemTime(systemTime);
}

LONGLONG KernelClockStepRoom()
{
    return KernelScheduler::Get().StepRoom();
}

void KernelRunUntilIdle()
{
    KernelScheduler::Get().RunUntilIdle();
}
