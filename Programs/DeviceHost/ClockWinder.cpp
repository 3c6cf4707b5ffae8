/*
 * Advances the stepped clock from a thread of its own, without pause, until the destructor sets
 * mDone and joins it.
 */
#include "Programs/DeviceHost/ClockWinder.h"

#include "Platform/Kernel/Clock.h"

namespace
{
constexpr LONGLONG kMillisecond = 10000; // 100 ns units
}

ClockWinder::ClockWinder()
{
    if (KernelClockIsStepped())
        mThread = std::thread([this] {
            while (!mDone.load(std::memory_order_acquire))
                KernelClockAdvance(kMillisecond);
        });
}

ClockWinder::~ClockWinder()
{
    mDone.store(true, std::memory_order_release);
    // On the real clock no thread was started.
    if (mThread.joinable())
        mThread.join();
}
