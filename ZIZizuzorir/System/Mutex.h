#pragma once
// A critical section for framework code, recursive for the thread that holds it. Lock it with
// CAutoLock; Enter and Leave are for a lock that must span more than one block.
#include "Platform/Core/CriticalSection.h"
#include "ZIZizuzorir/System/ThreadAnnotations.h"

namespace VX
{
class VX_CAPABILITY("mutex") Mutex
{
public:
    Mutex();
    virtual ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Enter() VX_ACQUIRE();
    void Leave() VX_RELEASE();

private:
    CRITICAL_SECTION mSection;
};

class VX_SCOPED_CAPABILITY CAutoLock
{
public:
    explicit CAutoLock(Mutex* mutex) VX_ACQUIRE(mutex) : mMutex(mutex) { mMutex->Enter(); }
    ~CAutoLock() VX_RELEASE() { mMutex->Leave(); }
    CAutoLock(const CAutoLock&) = delete;
    CAutoLock& operator=(const CAutoLock&) = delete;

private:
    Mutex* mMutex;
};
}
