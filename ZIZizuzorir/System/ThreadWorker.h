#pragma once
// Background work as objects: a thread worker is the body that a threader's or pool's thread
// runs, once per trigger. Its ToString names the job (pools name their threads after it).
#include "Platform/Core/Threads.h"
#include "ZIZizuzorir/ObjectBase/RefCountedObject.h"
#include "ZIZizuzorir/System/Mutex.h"

namespace VX
{
class LThreadWorker : public virtual LRefCountedObject
{
public:
    // The job's body, on the runner's thread. `parameter` may be null. Nobody reads the result.
    virtual DWORD Run(const RCPtr<LRefCountedObject>& parameter) = 0;
};

// A worker that calls a member function of its owner. The worker holds a counted reference to
// the owner, which the owner counts as one of its internal references and takes back with
// ReleaseOwner once the thread that runs the worker has been stopped.
template <class T>
class LThreadWorkerProxy : public LThreadWorker
{
public:
    using Member = DWORD (T::*)(const RCPtr<LRefCountedObject>& parameter);

    LThreadWorkerProxy(const RCPtr<T>& owner, Member member) : mOwner(owner), mMember(member) {}

    // Calls the member while the owner is still set. The lock is held for the call, so an
    // owner released from another thread meanwhile stays until the call ends; the call takes
    // no reference of its own, whose release could otherwise be the owner's last and come on
    // this thread, which cannot stop itself.
    DWORD Run(const RCPtr<LRefCountedObject>& parameter) override
    {
        CAutoLock guard(&mLock);
        if (!mOwner)
            return 0;
        mRunningThread = GetCurrentThreadId();
        (mOwner.Get()->*mMember)(parameter);
        mRunningThread = 0;
        return 0;
    }

    // Drops the owner and answers true. On the thread that is running the worker (the owner
    // releasing itself from inside its own job) the owner stays, and the answer is whether it
    // was gone already.
    virtual bool ReleaseOwner()
    {
        RCPtr<T> released;
        CAutoLock guard(&mLock);
        if (mRunningThread == GetCurrentThreadId())
            return mOwner.IsNull();
        released = std::move(mOwner);
        return true;
    }

private:
    Mutex mLock;
    RCPtr<T> mOwner VX_GUARDED_BY(mLock);
    const Member mMember;
    DWORD mRunningThread VX_GUARDED_BY(mLock) = 0; // 0 while nobody runs it
};
}
