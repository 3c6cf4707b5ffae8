#pragma once
// System work items: routines queued by the driver to run at PASSIVE_LEVEL on the host's
// worker threads. Work items are pool blocks (counted by the pool's tag tracker), so a test
// can make IoAllocateWorkItem fail with KernelPoolFailNext.
#include "Platform/Kernel/IoObjects.h"

struct IO_WORKITEM;
using PIO_WORKITEM = IO_WORKITEM*;
using PIO_WORKITEM_ROUTINE = void (*)(PDEVICE_OBJECT deviceObject, PVOID context);

enum WORK_QUEUE_TYPE
{
    CriticalWorkQueue = 0,
    DelayedWorkQueue = 1,
};

constexpr ULONG kWorkItemPoolTag = 0x6B57496F; // "oIWk"

// Null when the pool is exhausted.
PIO_WORKITEM IoAllocateWorkItem(PDEVICE_OBJECT deviceObject);
// The routine may free its own work item; the host does not touch it after the call.
void IoQueueWorkItem(PIO_WORKITEM item, PIO_WORKITEM_ROUTINE routine, WORK_QUEUE_TYPE queueType, PVOID context);
void IoFreeWorkItem(PIO_WORKITEM item);
