#pragma once
// A thread of the host that plays a part of the machine besides the kernel's own threads (the
// USB host controller's bus thread). It counts as kernel activity like the DPC thread and the
// work-item workers: KernelRunUntilIdle and the stepped clock wait while it runs and move on
// once it blocks in a kernel wait, so it must do all its waiting with KeWaitForSingleObject.
#include "Platform/Base/WinDef.h"

#include <thread>

class KernelHostThread
{
public:
    KernelHostThread() = default;
    KernelHostThread(const KernelHostThread&) = delete;
    KernelHostThread& operator=(const KernelHostThread&) = delete;
    ~KernelHostThread() { Join(); }

    // Runs routine(context) at PASSIVE_LEVEL on a new thread. Once per object.
    void Start(void (*routine)(PVOID), PVOID context);
    // Waits until the routine has returned; the owner makes it return first. Not from the
    // thread itself; safe to call twice.
    void Join();

private:
    std::thread mThread;
};
