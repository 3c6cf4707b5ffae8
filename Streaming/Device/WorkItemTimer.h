#pragma once
// A periodic timer whose callback runs at PASSIVE_LEVEL: each tick moves to a system work
// item, which calls back only while the timer is still armed and the device Started. Like
// DpcTimer it holds one remove-lock reference while armed and each tick takes its own.
#include "Platform/Kernel/Wdm.h"

struct KSDEVICE;

using WorkItemTimerCallback = void (*)(PVOID context);

struct IWorkItemTimer
{
    virtual void SetCallback(WorkItemTimerCallback callback, PVOID context) = 0;
    // A non-zero period (ms) replaces the current one; an armed timer is re-armed.
    virtual void Start(ULONG periodMs) = 0;
    virtual void Stop() = 0;

protected:
    ~IWorkItemTimer() = default;
};

class WorkItemTimer final : public IWorkItemTimer
{
public:
    static constexpr ULONG kTickTag = 0x6B775450; // "PTwk"

    void Init(KSDEVICE** holder, ULONG periodMs, WorkItemTimerCallback callback, PVOID context);
    ~WorkItemTimer() { Stop(); }

    void SetCallback(WorkItemTimerCallback callback, PVOID context) override;
    void Start(ULONG periodMs) override;
    void Stop() override;

private:
    static void Tick(PKDPC dpc, PVOID context, PVOID, PVOID);
    static void RunTick(PDEVICE_OBJECT, PVOID tick);

    KTIMER mTimer;
    KDPC mDpc;
    KSDEVICE** mHolder = nullptr;
    LONG mActive = 0; // read by ticks on worker threads
    ULONG mPeriodMs = 0;
    WorkItemTimerCallback mCallback = nullptr;
    PVOID mContext = nullptr;
};
