#pragma once
// A kernel timer whose callback runs at DISPATCH_LEVEL from the timer's DPC, only while the
// device is Started and only under the device's remove lock. While armed the timer holds one
// remove-lock reference, so Remove waits until it is stopped; each tick takes its own.
// Start and Stop are serialised by the owner.
#include "Platform/Kernel/Wdm.h"

struct KSDEVICE;

using DpcTimerCallback = void (*)(PVOID context);

class DpcTimer
{
public:
    void Init(KSDEVICE** holder, DpcTimerCallback callback, PVOID context);
    // `interval` in 100 ns units (its absolute value is used); relative, or an absolute system
    // time. Answers the kernel's answer (TRUE when the timer was already queued), FALSE when
    // the remove lock cannot be had. Re-arming keeps the one reference.
    bool Start(LONGLONG interval, bool relative, bool periodic);
    // Answers whether the timer was still queued; FALSE when it was not armed.
    bool Stop();

private:
    static void Tick(PKDPC dpc, PVOID context, PVOID, PVOID);

    KSDEVICE** mHolder;
    KTIMER mTimer;
    KDPC mDpc;
    LONG mActive;        // 1 while the timer holds the remove lock
    LONGLONG mStartTime; // 100 ns, set by Start, cleared by each tick and by Stop
    LONGLONG mInterval;  // 100 ns
    DpcTimerCallback mCallback;
    PVOID mContext;
};
