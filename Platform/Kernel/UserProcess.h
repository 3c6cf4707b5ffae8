#pragma once
// The program on whose behalf the current thread runs a request. The kernel reaches a
// program's handles and memory itself; the host must ask the program for them: the event
// behind a handle comes as the eventfd behind it, a user address range as the shared memory
// (memfd) that holds it. The library that dispatches a program's request attaches the program
// to the dispatching thread for as long as the driver's handler runs, as the kernel runs a
// request in its requester's context; ObReferenceObjectByHandle and MmProbeAndLockPages ask it.
#include "Platform/Base/WinDef.h"

class KernelQuota;

class KernelUserProcess
{
public:
    // A new descriptor (the caller closes it) of the eventfd behind the process's handle, or -1
    // when the handle names no event of the process.
    virtual int EventDescriptor(ULONG64 handle) = 0;

    struct MemoryRange
    {
        int Descriptor = -1; // a new descriptor of the shared memory; the caller closes it
        ULONG64 Offset = 0;  // where the range starts in it
        bool Writable = false;
    };
    // The shared memory that holds [address, address + length) in one piece; false when the
    // range is not all user memory of the process that was allocated to be shared.
    virtual bool FindMemory(ULONG64 address, ULONG64 length, MemoryRange* range) = 0;

    // What the kernel charges for what it takes of the process (Quota.h); null when nothing is
    // charged (a program of the machine's own account).
    virtual KernelQuota* Quota() { return nullptr; }

protected:
    ~KernelUserProcess() = default;
};

// The process attached to the calling thread, or null (a thread of the host's own).
KernelUserProcess* KernelCurrentUserProcess();

// Attaches a process to the calling thread for the scope of the object, and restores the one
// attached before.
class KernelUserProcessScope
{
public:
    explicit KernelUserProcessScope(KernelUserProcess* process);
    ~KernelUserProcessScope();
    KernelUserProcessScope(const KernelUserProcessScope&) = delete;
    KernelUserProcessScope& operator=(const KernelUserProcessScope&) = delete;

private:
    KernelUserProcess* mPrevious;
};
