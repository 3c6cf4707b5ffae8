#pragma once
// A pause for the driver's own set-up paths.
#include "Platform/Base/WinDef.h"

// At PASSIVE_LEVEL waits (alertably, in kernel mode) for `milliseconds`; above it returns
// at once, since waiting there is not allowed. Safe to call at any IRQL.
void SleepMilliseconds(ULONG milliseconds);
