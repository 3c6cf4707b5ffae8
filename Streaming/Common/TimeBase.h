#pragma once
// Performance-counter ticks in the driver's time units. Pure; callable at any IRQL.
#include "Platform/Base/WinDef.h"

// floor(ticks x 10^7 / frequency): 100-ns units, the time base of the driver's time stamps
// and positions. Exact whenever the result fits in 64 bits, for any frequency up to
// 1.8 x 10^12 ticks per second. A frequency of 0 gives 0.
ULONGLONG TicksTo100ns(ULONGLONG frequency, ULONGLONG ticks);
// floor(ticks x 10^9 / frequency): nanoseconds, exact likewise for frequencies up to
// 1.8 x 10^10 ticks per second. A frequency of 0 gives 0.
ULONGLONG TicksToNanoseconds(ULONGLONG frequency, ULONGLONG ticks);
