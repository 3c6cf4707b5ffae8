/*
 * Holds a per-thread pointer to the attached process; nested scopes save and restore it in stack
 * order.
 */
#include "Platform/Kernel/UserProcess.h"

namespace
{
thread_local KernelUserProcess* attached = nullptr;
}

KernelUserProcess* KernelCurrentUserProcess()
{
    return attached;
}

KernelUserProcessScope::KernelUserProcessScope(KernelUserProcess* process) : mPrevious(attached)
{
    attached = process;
}

KernelUserProcessScope::~KernelUserProcessScope()
{
    attached = mPrevious;
}
