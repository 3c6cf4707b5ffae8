#pragma once
// The hint a spin-wait loop gives the processor between two looks at a flag.
#include "Platform/Base/WinDef.h"

// Callable at any IRQL. On the host, where the flag's holder may be a preempted thread on a
// machine with few cores, it gives up the time slice instead of only pausing.
void YieldProcessor();
