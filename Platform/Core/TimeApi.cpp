/*
 * Keeps the low 32 bits of the 64-bit wait clock.
 */
#include "Platform/Core/TimeApi.h"

#include "Platform/Core/WaitClock.h"

DWORD timeGetTime()
{
    return static_cast<DWORD>(Platform::WaitClockMilliseconds());
}
