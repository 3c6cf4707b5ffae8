#include "Streaming/Common/TimeBase.h"

namespace
{
// ticks = q x frequency + r, so ticks x unitsPerSecond / frequency is
// q x unitsPerSecond + r x unitsPerSecond / frequency, and r x unitsPerSecond stays below
// frequency x unitsPerSecond: no wider intermediate is needed, however many ticks there are.
ULONGLONG ScaleTicks(ULONGLONG frequency, ULONGLONG ticks, ULONGLONG unitsPerSecond)
{
    if (frequency == 0)
        return 0;
    const ULONGLONG wholeSeconds = ticks / frequency;
    const ULONGLONG remainder = ticks % frequency;
    return wholeSeconds * unitsPerSecond + remainder * unitsPerSecond / frequency;
}
}

ULONGLONG TicksTo100ns(ULONGLONG frequency, ULONGLONG ticks)
{
    return ScaleTicks(frequency, ticks, 10000000);
}

ULONGLONG TicksToNanoseconds(ULONGLONG frequency, ULONGLONG ticks)
{
    return ScaleTicks(frequency, ticks, 1000000000);
}
