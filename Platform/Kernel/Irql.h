#pragma once
// The interrupt request level model of the host: every thread carries its current level.
// Driver code runs at PASSIVE_LEVEL on dispatch threads and at DISPATCH_LEVEL inside spin
// locks, DPCs and USB completions; waiting is only legal below DISPATCH_LEVEL.
#include "Platform/Base/WinDef.h"

using KIRQL = UCHAR;
constexpr KIRQL PASSIVE_LEVEL = 0;
constexpr KIRQL APC_LEVEL = 1;
constexpr KIRQL DISPATCH_LEVEL = 2;

KIRQL KeGetCurrentIrql();
// Raise to `level` (which must not be below the current level); returns the old level.
KIRQL KfRaiseIrql(KIRQL level);
inline void KeRaiseIrql(KIRQL level, KIRQL* oldLevel)
{
    *oldLevel = KfRaiseIrql(level);
}
// Lower back to a level returned by a raise.
void KeLowerIrql(KIRQL level);

// Aborts the host with a message when the current level is above `maximum`: the kernel
// would stop the machine, and a wait at DISPATCH_LEVEL is always a driver bug.
void KernelAssertIrqlAtMost(KIRQL maximum, const char* what);
