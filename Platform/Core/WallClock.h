#pragma once
// The machine's wall clock, read in this one place. It steps whenever the machine's clock is
// set (time synchronisation correcting it after a start, an administrator, a machine restored
// from a snapshot), and may stand before 1970 or past 2038: it dates what happens (an event's
// entry, a device's record) and measures no wait, which takes the wait clock (WaitClock.h) or
// the kernel's interrupt time. tools/check-wall-clock keeps every other read of it out.
#include <chrono>
#include <cstdint>

namespace Platform
{
std::chrono::system_clock::time_point WallClockNow();

// 100 ns units since 1601-01-01 UTC, a FILETIME's, of the wall clock now: floored, so that a
// time before 1970 is not rounded up.
int64_t WallClockFileTime();
}
