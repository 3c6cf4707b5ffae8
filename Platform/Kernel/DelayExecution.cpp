#include "Platform/Kernel/DelayExecution.h"

#include "Platform/Kernel/Irql.h"

#include <chrono>
#include <thread>

// Waits in real time. Timers and DPCs run on the host's injectable clock; this plain delay
// is only used for short pauses in the USB set-up path, where no test depends on its length.
NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE, BOOLEAN, LARGE_INTEGER* interval)
{
    KernelAssertIrqlAtMost(APC_LEVEL, "KeDelayExecutionThread");
    if (!interval || interval->QuadPart > 0)
        return STATUS_NOT_SUPPORTED;
    // Negate in unsigned arithmetic: the most negative value would overflow as signed.
    const ULONGLONG units = 0 - static_cast<ULONGLONG>(interval->QuadPart);
    std::this_thread::sleep_for(std::chrono::microseconds(static_cast<LONGLONG>(units / 10)));
    return STATUS_SUCCESS;
}
