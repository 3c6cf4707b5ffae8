#pragma once
// Internal to the kernel substitute: a kernel event that stands for an eventfd of another
// process (ObjectManager.h). Setting it writes the eventfd; the scheduler never waits on it.
#include "Platform/Kernel/Quota.h"
#include "Platform/Kernel/Sync.h"

// Null when the pool is exhausted. Takes over `descriptor`, and the charge for it made on
// `quota` (null: none), which the last release gives back.
PKEVENT KernelCreateExternalEvent(int descriptor, KernelQuota* quota = nullptr);
bool KernelIsExternalEvent(const KEVENT* event);
LONG KernelSetExternalEvent(PKEVENT event);
LONG KernelResetExternalEvent(PKEVENT event);
LONG KernelReadExternalEvent(PKEVENT event);
// Counted references; the last release closes the descriptor and frees the event.
void KernelReferenceExternalEvent(PKEVENT event);
void KernelReleaseExternalEvent(PKEVENT event);
LONG KernelExternalEventCount();
