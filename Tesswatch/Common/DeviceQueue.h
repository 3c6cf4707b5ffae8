#pragma once
// The one queue of the device monitor's device handling: the start's scans, device events,
// session, power and user requests and the stop's detaching run one at a time, in the order
// they were handed over, on the queue's own thread, so that no two of them write the same
// records at once and the dispatcher never waits for a device to be handled.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class DeviceQueue
{
public:
    DeviceQueue();
    // Finishes what was handed over, then ends the thread.
    ~DeviceQueue();
    DeviceQueue(const DeviceQueue&) = delete;
    DeviceQueue& operator=(const DeviceQueue&) = delete;

    // Any thread.
    void Post(std::function<void()> job);
    // Returns once everything handed over before the call is done. Not from a job.
    void Wait();

private:
    void Work();

    std::mutex mLock;
    std::condition_variable mChanged;
    std::deque<std::function<void()>> mJobs; // guarded by mLock
    uint64_t mPosted = 0;                    // guarded by mLock
    uint64_t mDone = 0;                      // guarded by mLock
    bool mEnding = false;                    // guarded by mLock
    std::thread mThread;
};
