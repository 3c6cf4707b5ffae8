#pragma once
// The multimedia millisecond clock. It reads the wait clock (WaitClock.h), so that code that
// paces itself by it runs on virtual time in tests, in step with its waits and Sleep.
#include "Platform/Base/WinDef.h"

// Milliseconds since an unspecified start, wrapping at 2^32; compare readings by unsigned
// difference. Any thread.
DWORD timeGetTime();
