#pragma once
// The driver's deferred-call pattern: an operation asked for at DISPATCH_LEVEL that must run
// at PASSIVE_LEVEL goes to a system work item on the device's functional device object, and
// holds the device's remove lock from the request until it has run, so that Remove waits for it.
#include "Platform/Kernel/Wdm.h"

class DeviceContext;

using DeferredRoutine = void (*)(DeviceContext* context, PVOID arguments);

// Queues `routine` with a copy of `arguments` (argumentSize bytes, in a non-paged block of
// `tag`). With onlyWhenStarted the routine is skipped when the device is no longer Started by
// the time it would run. Answers false, having taken and queued nothing, when the remove lock
// or the memory cannot be had; the caller then undoes what it set up for the request.
// Callable at or below DISPATCH_LEVEL.
bool QueueDeferredCall(DeviceContext* context, ULONG tag, DeferredRoutine routine, const void* arguments,
                       ULONG argumentSize, bool onlyWhenStarted);
