/*
 * Runs posted jobs one by one on a thread of its own. Post and Work each keep a count under one
 * lock, and Wait compares the two.
 */
#include "Tesswatch/Common/DeviceQueue.h"

DeviceQueue::DeviceQueue() : mThread([this] { Work(); }) {}

DeviceQueue::~DeviceQueue()
{
    {
        std::lock_guard<std::mutex> guard(mLock);
        mEnding = true;
    }
    mChanged.notify_all();
    mThread.join();
}

void DeviceQueue::Post(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> guard(mLock);
        mJobs.push_back(std::move(job));
        ++mPosted;
    }
    mChanged.notify_all();
}

void DeviceQueue::Wait()
{
    std::unique_lock<std::mutex> lock(mLock);
    // Fixed at the call, so jobs posted later do not prolong the wait.
    uint64_t target = mPosted;
    mChanged.wait(lock, [&] { return mDone >= target; });
}

void DeviceQueue::Work()
{
    std::unique_lock<std::mutex> lock(mLock);
    for (;;)
    {
        mChanged.wait(lock, [&] { return !mJobs.empty() || mEnding; });
        if (mJobs.empty())
            return;
        std::function<void()> job = std::move(mJobs.front());
        mJobs.pop_front();
        // Released while the job runs, so that a job can itself post.
        lock.unlock();
        job();
        lock.lock();
        ++mDone;
        mChanged.notify_all();
    }
}
