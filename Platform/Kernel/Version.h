#pragma once
// Which Windows version the host presents to the driver.
#include "Platform/Base/WinDef.h"

// TRUE for every version up to the one the host presents (Windows 10, 0x0A000000).
BOOLEAN RtlIsNtDdiVersionAvailable(ULONG version);
