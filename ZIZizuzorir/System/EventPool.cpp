/*
 * Creates a set of auto-reset events and waits on them with one system call. Both arrays are
 * filled in step, so an index from WaitAny fits GetEvent.
 */
#include "ZIZizuzorir/System/EventPool.h"

#include "Platform/Core/Waits.h"

namespace VX
{
EventPool::EventPool(uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        RCPtr<LEvent> event(new LEvent);
        mEvents.Add(event);
        mHandles.Add(event->GetHandle());
    }
}

EventPool::~EventPool()
{
    mEvents.Clear();
    mHandles.Clear();
}

int32_t EventPool::WaitAny(DWORD milliseconds)
{
    uint32_t count = mHandles.GetCount();
    if (count == 0)
        return -1;
    DWORD result = WaitForMultipleObjects(count, mHandles.GetData(), FALSE, milliseconds);
    // The difference is unsigned: with 4 events a result of WAIT_OBJECT_0 + 2 gives 2, while
    // WAIT_TIMEOUT (0x102) is past the count and gives -1.
    if (result - WAIT_OBJECT_0 < count)
        return static_cast<int32_t>(result - WAIT_OBJECT_0);
    return -1;
}

RCPtr<LEvent> EventPool::GetEvent(uint32_t index) const
{
    return index < mEvents.GetCount() ? *mEvents.GetAt(index) : nullptr;
}
}
