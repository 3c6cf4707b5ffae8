#pragma once
// The buffer size shared by every device and control client of the driver: what the device
// control server sets and what an ASIO client falls back on. A plain 32-bit value, read and
// written atomically, without a lock. (The rate is each device's own: the one it runs.)
#include "Platform/Base/WinDef.h"

namespace DriverValues
{
ULONG BufferSize();
void SetBufferSize(ULONG frames);
}
