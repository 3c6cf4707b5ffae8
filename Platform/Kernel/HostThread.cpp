/*
 * Starts a host thread through the scheduler and joins it at most once, however often Join is
 * called.
 */
#include "Platform/Kernel/HostThread.h"

#include "Platform/Kernel/Scheduler.h"

void KernelHostThread::Start(void (*routine)(PVOID), PVOID context)
{
    mThread = KernelScheduler::Get().StartHostThread(routine, context);
}

void KernelHostThread::Join()
{
    if (mThread.joinable())
        mThread.join();
}
