/*
 * Starts threads that spin on a volatile counter until the destructor raises the shared stop flag
 * and joins them.
 */
#include "Programs/AsioHost/BusyLoad.h"

BusyLoad::BusyLoad(unsigned threads)
{
    for (unsigned i = 0; i < threads; ++i)
        mThreads.emplace_back([this] {
            volatile unsigned long long spins = 0;
            while (!mStop.load(std::memory_order_relaxed))
                spins = spins + 1;
        });
}

BusyLoad::~BusyLoad()
{
    mStop = true;
    for (std::thread& thread : mThreads)
        thread.join();
}
