#pragma once
// Win32 events: manual reset (stays set until reset) and auto reset (one successful wait
// takes the signal). Any thread may set, reset or wait.
#include "Platform/Core/Handles.h"

// Only unnamed events exist: a name fails with ERROR_NOT_SUPPORTED. Null on failure.
HANDLE CreateEventW(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
