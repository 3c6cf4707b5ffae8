#pragma once
// Putting the calling thread to sleep, as driver code may only do below DISPATCH_LEVEL.
#include "Platform/Base/NtStatus.h"

using KPROCESSOR_MODE = CHAR;
enum MODE : CHAR
{
    KernelMode = 0,
    UserMode = 1,
};

// Waits for `interval` on the kernel clock (Clock.h), encoded as a wait timeout: negative
// values are relative, in 100-ns units, positive ones an absolute system time. Aborts the
// host when called at DISPATCH_LEVEL or above. `alertable` and `mode` are accepted for the
// caller's sake; nothing in the host delivers alerts.
NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE mode, BOOLEAN alertable, LARGE_INTEGER* interval);
