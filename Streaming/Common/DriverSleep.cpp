/*
 * Blocks the calling thread for a relative kernel interval: 5 ms becomes -50000.
 */
#include "Streaming/Common/DriverSleep.h"

#include "Platform/Kernel/DelayExecution.h"
#include "Platform/Kernel/Irql.h"

void SleepMilliseconds(ULONG milliseconds)
{
    if (KeGetCurrentIrql() != PASSIVE_LEVEL)
        return;
    LARGE_INTEGER interval;
    interval.QuadPart = -static_cast<LONGLONG>(milliseconds) * 10000; // relative, 100-ns units
    // An alert can end this wait early, unreported.
    KeDelayExecutionThread(KernelMode, TRUE, &interval);
}
