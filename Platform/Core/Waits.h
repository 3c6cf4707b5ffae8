#pragma once
// Waiting on kernel objects (events, threads) and Sleep. Time-outs are in milliseconds on the
// wait clock (WaitClock.h); INFINITE waits without end. Any thread may wait.
#include "Platform/Core/Handles.h"

constexpr DWORD INFINITE = 0xFFFFFFFFu;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 0x102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// WAIT_OBJECT_0 when signalled, WAIT_TIMEOUT, or WAIT_FAILED (bad handle). A successful wait
// on an auto-reset event takes its signal, a zero time-out included.
DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// Any: WAIT_OBJECT_0 + the lowest index of a signalled object, taking that object's signal
// and no other. All: WAIT_OBJECT_0 once every object is signalled at the same moment, taking
// all their signals. WAIT_FAILED for a bad handle, a count of 0 or above
// MAXIMUM_WAIT_OBJECTS, or (waiting for all) a handle given twice.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// 0 gives up the rest of the time slice.
void Sleep(DWORD milliseconds);
