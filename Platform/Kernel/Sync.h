#pragma once
// Kernel dispatcher objects: events and mutexes, and the waits on them. Objects live in
// zero-filled pool memory like the kernel's and are usable after their KeInitialize call.
// Timed waits honour the kernel clock (Clock.h); waiting with a non-zero timeout is only
// legal below DISPATCH_LEVEL and stops the host otherwise.
#include "Platform/Base/WinDef.h"
#include "Platform/Kernel/DelayExecution.h"
#include "Platform/Kernel/Irql.h"

struct KernelWaitBlock;

struct DISPATCHER_HEADER
{
    UCHAR Type;
    LONG SignalState;
    KernelWaitBlock* WaitList; // threads blocked on the object, in arrival order
};

enum EVENT_TYPE
{
    NotificationEvent = 0,   // stays signalled until cleared; releases every waiter
    SynchronizationEvent = 1 // releases one waiter and clears itself
};

struct KEVENT
{
    DISPATCHER_HEADER Header;
};
using PKEVENT = KEVENT*;
using PRKEVENT = KEVENT*;

// A mutex the owning thread may acquire recursively; released as often as acquired.
struct KMUTEX
{
    DISPATCHER_HEADER Header; // SignalState 1 when free
    ULONG_PTR OwnerThread;
    LONG Recursion;
};
using PKMUTEX = KMUTEX*;
using PRKMUTEX = KMUTEX*;

using KPRIORITY = LONG;
constexpr KPRIORITY IO_NO_INCREMENT = 0;
constexpr KPRIORITY EVENT_INCREMENT = 1;

enum KWAIT_REASON
{
    Executive = 0,
    UserRequest = 6,
};

void KeInitializeEvent(PRKEVENT event, EVENT_TYPE type, BOOLEAN state);
// Returns the previous state. `wait` is accepted and has no effect here.
LONG KeSetEvent(PRKEVENT event, KPRIORITY increment, BOOLEAN wait);
void KeClearEvent(PRKEVENT event);
LONG KeResetEvent(PRKEVENT event);
LONG KeReadStateEvent(PRKEVENT event);

void KeInitializeMutex(PRKMUTEX mutex, ULONG level);
// Returns the previous signal state. Releasing a mutex the thread does not own stops the host.
LONG KeReleaseMutex(PRKMUTEX mutex, BOOLEAN wait);
LONG KeReadStateMutex(PRKMUTEX mutex);

// Waits for an event, mutex or timer. `timeout`: null waits for ever; negative is relative
// (100 ns units), positive an absolute system time, zero only tests the object.
// STATUS_SUCCESS when the object was acquired, STATUS_TIMEOUT when the time ran out.
NTSTATUS KeWaitForSingleObject(PVOID object, KWAIT_REASON reason, KPROCESSOR_MODE mode, BOOLEAN alertable,
                               const LARGE_INTEGER* timeout);
// KeDelayExecutionThread (DelayExecution.h) sleeps on the kernel clock too: a relative interval
// or an absolute system time, encoded as a wait timeout.
