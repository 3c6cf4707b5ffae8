#pragma once
// What driver code includes in place of the kernel's headers.
#include "Platform/Base/WinDef.h"
#include "Platform/Kernel/NtStatus.h"
#include "Platform/Kernel/Irql.h"
#include "Platform/Kernel/SpinLock.h"
#include "Platform/Kernel/Pool.h"
#include "Platform/Kernel/DebugPrint.h"
#include "Platform/Win32/Interlocked.h" // the same operations serve kernel code
#include "Platform/Kernel/IoObjects.h"
#include "Platform/Kernel/Clock.h"
#include "Platform/Kernel/Sync.h"
#include "Platform/Kernel/Timer.h"
#include "Platform/Kernel/WorkItem.h"
#include "Platform/Kernel/RemoveLock.h"
#include "Platform/Kernel/BugCheck.h"
#include "Platform/Kernel/Version.h"
#include "Platform/Kernel/Registry.h"
