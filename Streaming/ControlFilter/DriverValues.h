#pragma once
// The buffer size and sample rate shared by every device and control client of the driver:
// what the device control server sets and what an ASIO client falls back on. Plain 32-bit
// values, read and written atomically, without a lock.
#include "Platform/Base/WinDef.h"

namespace DriverValues
{
ULONG BufferSize();
void SetBufferSize(ULONG frames);
ULONG SampleRate();
void SetSampleRate(ULONG rate);
// The rate a client chose (SetSampleRate), 0 while none did: the device takes it again when
// its streams stop.
ULONG SelectedSampleRate();
}
