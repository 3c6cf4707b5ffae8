#pragma once
// N auto-reset events waited on together: a thread pool's "threader i finished a job" signals.
#include "ZIZizuzorir/System/Event.h"
#include "ZIZizuzorir/Utilities/Storage/Array.h"
#include "ZIZizuzorir/Utilities/Storage/RCPtrArray.h"

namespace VX
{
class EventPool
{
public:
    // `count` events, not set; at most MAXIMUM_WAIT_OBJECTS, as one wait covers them all.
    explicit EventPool(uint32_t count);
    virtual ~EventPool();
    EventPool(const EventPool&) = delete;
    EventPool& operator=(const EventPool&) = delete;

    // The index of a set event, whose signal this takes; -1 on time-out or when the wait
    // fails.
    int32_t WaitAny(DWORD milliseconds);
    // Null for an index past the count.
    RCPtr<LEvent> GetEvent(uint32_t index) const;

private:
    RCPtrArray<LEvent> mEvents;
    Array<HANDLE> mHandles;
};
}
