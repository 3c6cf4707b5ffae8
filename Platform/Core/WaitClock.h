#pragma once
// The clock that time-outs of waits and Sleep are measured on. It is the monotonic real clock
// unless a test switches the process to virtual time, which moves only when the test advances
// it: a 60 s time-out then costs no real time and cannot expire early on a loaded machine.
#include "Platform/Base/WinDef.h"

#include <cstddef>
#include <cstdint>

namespace Platform
{
// Test hook: switches the process to virtual time, starting at 0. Call it before any thread
// waits with a time-out; there is no way back.
void UseVirtualTime();
bool VirtualTimeInUse();

// Moves virtual time forward; waits whose time-out has passed then end with WAIT_TIMEOUT.
void AdvanceVirtualTime(DWORD milliseconds);

// Blocks until at least `count` waits with a finite, non-zero time-out (Sleep included) are
// pending on virtual time, so that a test advances the clock only once they have started.
void WaitForVirtualTimeWaiters(size_t count);
// Blocks until at most `count` such waits are pending: the waits an advance ended have
// returned.
void WaitForVirtualTimeWaitersAtMost(size_t count);
// How many such waits are pending with their time-out still ahead (not ended by an advance).
size_t VirtualTimeWaiters();

// The wait clock's reading in milliseconds: virtual time once it is in use, else the
// monotonic clock (from an unspecified start).
int64_t WaitClockMilliseconds();
}
