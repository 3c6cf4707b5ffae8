#include "ZIZizuzorir/System/EventLock.h"

#include "Platform/Core/Waits.h"

namespace VX
{
EventLock::EventLock() : mEvent(true) {}

void EventLock::Acquire()
{
    if (InterlockedExchange(&mLockWord, 1) == 0)
        return;
    // Contended: mark the word "waiting", so that the holder's release sets the event. A woken
    // waiter marks it again, so that each release wakes the next waiter in turn.
    while (InterlockedExchange(&mLockWord, 2) != 0)
        mEvent.Wait(INFINITE);
}

void EventLock::Release()
{
    if (InterlockedExchange(&mLockWord, 0) == 2)
        mEvent.Set();
}
}
