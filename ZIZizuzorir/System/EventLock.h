#pragma once
// A light lock: one atomic exchange when it is free, an auto-reset event to sleep on when it
// is not. Not recursive: a thread that takes it twice blocks for good. Lock it with
// CAutoEventLock.
#include "ZIZizuzorir/System/Event.h"
#include "ZIZizuzorir/System/ThreadAnnotations.h"

namespace VX
{
class VX_CAPABILITY("mutex") EventLock
{
public:
    EventLock();
    EventLock(const EventLock&) = delete;
    EventLock& operator=(const EventLock&) = delete;

    void Acquire() VX_ACQUIRE();
    void Release() VX_RELEASE();

private:
    // 0 free, 1 held, 2 held and somebody may be waiting.
    volatile LONG mLockWord = 0;
    Event mEvent;
};

class VX_SCOPED_CAPABILITY CAutoEventLock
{
public:
    explicit CAutoEventLock(EventLock* lock) VX_ACQUIRE(lock) : mLock(lock) { mLock->Acquire(); }
    ~CAutoEventLock() VX_RELEASE() { mLock->Release(); }
    CAutoEventLock(const CAutoEventLock&) = delete;
    CAutoEventLock& operator=(const CAutoEventLock&) = delete;

private:
    EventLock* mLock;
};
}
