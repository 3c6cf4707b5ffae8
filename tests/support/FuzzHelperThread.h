#pragma once
// A fuzz harness's one thread for what must run beside the fuzzer's while it waits (a client
// that connects to what the fuzzer's thread serves, say): a thread made and ended for each
// input would cost more than the input itself under the sanitizers.
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace TestSupport
{
class FuzzHelperThread
{
public:
    static FuzzHelperThread& Instance()
    {
        static FuzzHelperThread* helper = new FuzzHelperThread; // left running: the process ends with it waiting
        return *helper;
    }

    // Runs the job on the thread after those before it; the future is ready once it has run.
    std::future<void> Run(std::function<void()> job)
    {
        std::packaged_task<void()> task(std::move(job));
        std::future<void> done = task.get_future();
        {
            std::lock_guard<std::mutex> hold(mLock);
            mJobs.push_back(std::move(task));
        }
        mWake.notify_one();
        return done;
    }

private:
    FuzzHelperThread()
    {
        std::thread([this] {
            for (;;)
            {
                std::unique_lock<std::mutex> hold(mLock);
                mWake.wait(hold, [this] { return !mJobs.empty(); });
                std::packaged_task<void()> task = std::move(mJobs.front());
                mJobs.pop_front();
                hold.unlock();
                task();
            }
        }).detach();
    }

    std::mutex mLock;
    std::condition_variable mWake;
    std::deque<std::packaged_task<void()>> mJobs;
};
}
