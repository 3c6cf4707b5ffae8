/*
 * Runs queued functions one at a time on a single thread and hands their texts back. Push queues
 * under mLock and wakes Loop, which stores each answer before it signals mReady. TakeAnswers
 * resets that counter and takes all the answers at once.
 */
#include "Programs/DeviceHost/HardwareThread.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

// mThread is the last member declared, so everything Loop uses is constructed before it starts.
HardwareThread::HardwareThread() : mReady(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), mThread([this] { Loop(); }) {}

HardwareThread::~HardwareThread()
{
    {
        std::lock_guard<std::mutex> guard(mLock);
        mEnding = true;
    }
    mWake.notify_one();
    mThread.join();
    if (mReady >= 0)
        close(mReady);
}

void HardwareThread::Push(int client, Work work)
{
    {
        std::lock_guard<std::mutex> guard(mLock);
        mQueued.emplace_back(client, std::move(work));
    }
    mWake.notify_one();
}

std::vector<HardwareThread::Answer> HardwareThread::TakeAnswers()
{
    // Drained before the lock is taken: an answer added in between is taken now and costs one
    // empty wake-up, while draining afterwards could swallow its signal.
    uint64_t count;
    ssize_t drained = read(mReady, &count, sizeof count); // nothing to drain: no answer came since
    (void)drained;
    std::lock_guard<std::mutex> guard(mLock);
    return std::exchange(mAnswers, {});
}

void HardwareThread::Loop()
{
    std::unique_lock<std::mutex> lock(mLock);
    for (;;)
    {
        mWake.wait(lock, [this] { return mEnding || !mQueued.empty(); });
        if (mEnding)
            return;
        auto [client, work] = std::move(mQueued.front());
        mQueued.pop_front();
        // Push and TakeAnswers can take the lock while the work runs.
        lock.unlock();
        std::string text = work();
        lock.lock();
        mAnswers.push_back({client, std::move(text)});
        const uint64_t one = 1;
        ssize_t signalled = write(mReady, &one, sizeof one); // the counter is far from full
        (void)signalled;
    }
}
