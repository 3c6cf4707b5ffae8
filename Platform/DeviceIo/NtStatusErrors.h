#pragma once
// The Win32 error a failed device request reports for the driver's NTSTATUS, in one place.
#include "Platform/Base/WinDef.h"

ULONG RtlNtStatusToDosError(NTSTATUS status);
