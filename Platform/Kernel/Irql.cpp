/*
 * Tracks an interrupt level per thread as a plain variable; raising and lowering mask nothing,
 * they only check direction and abort on misuse.
 */
#include "Platform/Kernel/Irql.h"

#include <cstdio>
#include <cstdlib>

namespace
{
// Every new thread starts at PASSIVE_LEVEL, and no other thread can change its level.
thread_local KIRQL currentIrql = PASSIVE_LEVEL;
}

KIRQL KeGetCurrentIrql()
{
    return currentIrql;
}

KIRQL KfRaiseIrql(KIRQL level)
{
    KIRQL old = currentIrql;
    // Raising to the current level is allowed.
    if (level < old)
    {
        std::fprintf(stderr, "kernel: KfRaiseIrql to %u below current level %u\n", level, old);
        std::abort();
    }
    currentIrql = level;
    return old;
}

void KeLowerIrql(KIRQL level)
{
    if (level > currentIrql)
    {
        std::fprintf(stderr, "kernel: KeLowerIrql to %u above current level %u\n", level, currentIrql);
        std::abort();
    }
    currentIrql = level;
}

void KernelAssertIrqlAtMost(KIRQL maximum, const char* what)
{
    if (currentIrql > maximum)
    {
        std::fprintf(stderr, "kernel: %s called at IRQL %u (at most %u allowed)\n", what, currentIrql, maximum);
        std::abort();
    }
}
