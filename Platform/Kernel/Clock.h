#pragma once
// Kernel time. Every timing of the kernel substitute (the counters below, timed waits, timers)
// reads one clock: real time by default, or a stepped virtual clock that moves only when it
// is advanced, so that tests and the host's stepped mode are deterministic on a loaded machine.
#include "Platform/Base/WinDef.h"

// 100 ns units since the host started (virtual: since the clock was made stepped).
ULONGLONG KeQueryInterruptTime();
// 100 ns units since 1601-01-01 UTC.
void KeQuerySystemTime(LARGE_INTEGER* currentTime);
// Counter ticks; the frequency is 10 MHz, so one tick is 100 ns of interrupt time.
LARGE_INTEGER KeQueryPerformanceCounter(LARGE_INTEGER* frequency);
// Clock interrupts since the start, one every KeQueryTimeIncrement() units of 100 ns.
void KeQueryTickCount(LARGE_INTEGER* tickCount);
ULONG KeQueryTimeIncrement();
// The host keeps no timer resolution of its own: answers the resolution asked for.
ULONG ExSetTimerResolution(ULONG desiredTime, BOOLEAN setResolution);

// Host and test control of the clock.
// Switches to the stepped clock; call before any timer, wait or work item exists.
void KernelClockUseStepped();
bool KernelClockIsStepped();
// Stepped clock only: moves time forward by `interval` (100 ns units) and, at each timer due
// time and wait deadline on the way, lets the kernel's threads run until they are idle, so
// that a periodic timer fires once per period however far the clock is moved. The clock never
// wraps: it stops at its end.
void KernelClockAdvance(LONGLONG interval);
// Stepped clock only: sets the system time, as the machine's clock is set (a correction by time
// synchronisation, an administrator): the interrupt time, and every wait measured on it, go on
// unmoved.
void KernelClockSetSystemTime(LONGLONG systemTime);
// Stepped clock only: how far (100 ns units) a client may still step it, which keeps it well
// below its end, so that timers set relative to it stay in range.
LONGLONG KernelClockStepRoom();
// Waits until no DPC or work item is queued or running and every host thread is idle or
// blocked in a kernel wait. Not to be called from a DPC or work item.
void KernelRunUntilIdle();
