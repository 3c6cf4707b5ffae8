#pragma once
// The notify event a program registers on a handle: referenced from its user-mode handle,
// signalled and released under the owner's spin lock.
#include "Platform/Kernel/ObjectManager.h"
#include "Platform/Kernel/Sync.h"
#include "Platform/Kernel/Wdm.h"
#include "Streaming/Common/SpinLockGuard.h"

namespace NotifyEventSlot
{
// References the event a program's handle names, with the right to signal it.
inline NTSTATUS Reference(HANDLE event, PVOID* object)
{
    return ObReferenceObjectByHandle(event, EVENT_MODIFY_STATE, *ExEventObjectType, UserMode, object, nullptr);
}

// Takes the registration away under the lock (clearMore clears the owner's further fields
// there too) and drops the event's reference after the lock.
template <typename ClearMore>
void Release(KSPIN_LOCK& lock, HANDLE& handle, PKEVENT& event, ClearMore clearMore)
{
    PKEVENT taken;
    {
        SpinLockGuard guard(lock);
        taken = event;
        event = nullptr;
        handle = nullptr;
        clearMore();
    }
    if (taken)
        ObDereferenceObject(taken);
}

inline void Signal(KSPIN_LOCK& lock, const PKEVENT& event)
{
    SpinLockGuard guard(lock);
    if (event)
        KeSetEvent(event, 8, FALSE);
}
}
