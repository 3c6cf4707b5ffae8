#pragma once
// The high-resolution counter: the monotonic clock counted in 100 ns ticks (a frequency of
// 10 MHz, as Windows commonly reports). Never fails for a non-null argument.
#include "Platform/Base/WinDef.h"

BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
