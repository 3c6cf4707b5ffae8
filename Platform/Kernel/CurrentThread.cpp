#include "Platform/Kernel/CurrentThread.h"

#include "Platform/Kernel/Scheduler.h"

PKTHREAD KeGetCurrentThread()
{
    // The scheduler's thread numbers are small integers, never 0: an opaque handle is enough.
    return reinterpret_cast<PKTHREAD>(KernelCurrentThread());
}
