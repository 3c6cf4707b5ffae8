#pragma once
// What driver code includes in place of the kernel's headers.
#include "Platform/Base/WinDef.h"
#include "Platform/Kernel/NtStatus.h"
#include "Platform/Kernel/Irql.h"
#include "Platform/Kernel/SpinLock.h"
#include "Platform/Kernel/Pool.h"
#include "Platform/Kernel/DebugPrint.h"
