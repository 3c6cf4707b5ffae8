/*
 * Counts and logs each bug check, then returns to the caller.
 */
#include "Platform/Kernel/BugCheck.h"

#include "Platform/Kernel/DebugPrint.h"

#include <atomic>

namespace
{
// Atomic, so that bug checks raised on several threads at once are all counted and can be read
// without a lock.
std::atomic<ULONG> bugChecks{0};
}

void KeBugCheckEx(ULONG bugCheckCode, ULONG_PTR parameter1, ULONG_PTR parameter2, ULONG_PTR parameter3,
                  ULONG_PTR parameter4)
{
    ++bugChecks;
    DbgPrint("kernel: KeBugCheckEx 0x%08X (0x%lx, 0x%lx, 0x%lx, 0x%lx): the operation fails, the host goes on\n",
             bugCheckCode, static_cast<unsigned long>(parameter1), static_cast<unsigned long>(parameter2),
             static_cast<unsigned long>(parameter3), static_cast<unsigned long>(parameter4));
}

ULONG KernelBugCheckCount()
{
    return bugChecks.load();
}
