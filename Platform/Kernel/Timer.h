#pragma once
// Kernel timers and deferred procedure calls. Timers run on the kernel clock (Clock.h); an
// expired timer is signalled and queues its DPC. DPCs run one at a time at DISPATCH_LEVEL on
// the host's DPC thread, in the order they were queued.
#include "Platform/Kernel/Sync.h"

struct KDPC;
using PKDPC = KDPC*;
using PKDEFERRED_ROUTINE = void (*)(PKDPC dpc, PVOID deferredContext, PVOID systemArgument1, PVOID systemArgument2);

struct KDPC
{
    PKDEFERRED_ROUTINE DeferredRoutine;
    PVOID DeferredContext;
    PVOID SystemArgument1;
    PVOID SystemArgument2;
    KDPC* Next;       // DPC queue link
    BOOLEAN Inserted; // queued and not yet started
};
using PRKDPC = KDPC*;

enum TIMER_TYPE
{
    NotificationTimer = 0,
    SynchronizationTimer = 1,
};

struct KTIMER
{
    DISPATCHER_HEADER Header;
    ULONGLONG DueTime; // interrupt time of the next expiry
    LONG Period;       // milliseconds, 0 for a one-shot timer
    PKDPC Dpc;
    KTIMER* Next;     // timer queue link
    BOOLEAN Inserted; // in the timer queue
};
using PKTIMER = KTIMER*;

void KeInitializeDpc(PRKDPC dpc, PKDEFERRED_ROUTINE routine, PVOID deferredContext);
// Queues the DPC; FALSE (and nothing changes) when it is already queued.
BOOLEAN KeInsertQueueDpc(PRKDPC dpc, PVOID systemArgument1, PVOID systemArgument2);
// Takes a queued DPC off the queue; FALSE when it was not queued.
BOOLEAN KeRemoveQueueDpc(PRKDPC dpc);
// Waits until every DPC queued before the call has run. PASSIVE_LEVEL only.
void KeFlushQueuedDpcs();

void KeInitializeTimer(PKTIMER timer);
void KeInitializeTimerEx(PKTIMER timer, TIMER_TYPE type);
// Arms the timer: `dueTime` negative is relative (100 ns), positive an absolute system time;
// `period` in milliseconds re-arms it after each expiry. Answers TRUE when the timer was
// already armed (it is re-armed with the new values).
BOOLEAN KeSetTimer(PKTIMER timer, LARGE_INTEGER dueTime, PKDPC dpc);
BOOLEAN KeSetTimerEx(PKTIMER timer, LARGE_INTEGER dueTime, LONG period, PKDPC dpc);
// Disarms the timer and takes its DPC off the queue when the expiry queued it and it has not
// started; TRUE when the timer was armed. A DPC already running is not waited for.
BOOLEAN KeCancelTimer(PKTIMER timer);
BOOLEAN KeReadStateTimer(PKTIMER timer);
