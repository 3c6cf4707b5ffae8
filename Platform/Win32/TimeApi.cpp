/*
 * Gives the wait clock's milliseconds modulo 2^32, wrapping after about 49.7 days.
 */
#include "Platform/Win32/TimeApi.h"

#include "Platform/Win32/WaitClock.h"

DWORD timeGetTime()
{
    return static_cast<DWORD>(Platform::WaitClockMilliseconds());
}
