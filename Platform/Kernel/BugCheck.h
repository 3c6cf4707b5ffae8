#pragma once
// KeBugCheckEx stops a real machine. The host logs it and returns instead, so the caller must
// go on to fail the operation it was in; the host itself keeps running.
#include "Platform/Base/WinDef.h"

void KeBugCheckEx(ULONG bugCheckCode, ULONG_PTR parameter1, ULONG_PTR parameter2, ULONG_PTR parameter3,
                  ULONG_PTR parameter4);

// Test hook: bug checks reported since the process started.
ULONG KernelBugCheckCount();
