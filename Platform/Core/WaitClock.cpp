/*
 * Supplies the time that deadlines are measured on, either the steady clock or a virtual time that
 * moves only by AdvanceVirtualTime. Under virtual time a WaitDeadline registers its due time and
 * its thread's eventfd in the shared clock, an advance writes to the eventfds that have come due,
 * and the destructor removes the entry. One mutex guards the virtual time and the list of waiters,
 * and a condition variable tells the blocking test hooks when that list changes.
 */
#include "Platform/Core/WaitClock.h"
#include "Platform/Core/WaitDeadline.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace Platform
{
namespace
{
constexpr DWORD kInfinite = 0xFFFFFFFFu;

std::atomic<bool> virtualTimeOn{false};

struct VirtualWaiter
{
    int64_t deadline;
    int descriptor;
};

// Virtual time and the waits pending on it. Never destroyed, so that threads still waiting
// while the process ends find it intact.
struct VirtualClock
{
    std::mutex lock;
    std::condition_variable waitersChanged;
    int64_t now = 0;
    std::vector<VirtualWaiter> waiters;
};

VirtualClock& Clock()
{
    static VirtualClock* clock = new VirtualClock;
    return *clock;
}

int64_t RealNowMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Each thread waits on at most one deadline at a time, so one wake descriptor per thread
// serves all of its virtual-time waits.
struct ThreadWakeDescriptor
{
    int descriptor = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    ~ThreadWakeDescriptor()
    {
        if (descriptor >= 0)
            close(descriptor);
    }
};

int WakeDescriptorOfThisThread()
{
    thread_local ThreadWakeDescriptor wake;
    if (wake.descriptor < 0)
        std::abort(); // no descriptor left: virtual-time tests cannot run at all
    // A wait ends without reading its eventfd, so a wake from an earlier wait may still be there.
    // It is drained before the new deadline is registered; done later, the read could swallow the
    // wake meant for this wait.
    uint64_t stale;
    while (read(wake.descriptor, &stale, sizeof stale) < 0 && errno == EINTR)
    {
    }
    return wake.descriptor;
}

void Wake(int descriptor)
{
    uint64_t one = 1;
    while (write(descriptor, &one, sizeof one) < 0 && errno == EINTR)
    {
    }
}
}

void UseVirtualTime()
{
    virtualTimeOn.store(true);
}

bool VirtualTimeInUse()
{
    return virtualTimeOn.load(std::memory_order_relaxed);
}

void AdvanceVirtualTime(DWORD milliseconds)
{
    VirtualClock& clock = Clock();
    std::lock_guard<std::mutex> guard(clock.lock);
    clock.now += milliseconds;
    // Entries stay listed until their WaitDeadline is destroyed, so a second advance may wake the
    // same one again; the eventfd merely counts up.
    for (const VirtualWaiter& waiter : clock.waiters)
        if (waiter.deadline <= clock.now)
            Wake(waiter.descriptor);
}

void WaitForVirtualTimeWaiters(size_t count)
{
    VirtualClock& clock = Clock();
    std::unique_lock<std::mutex> guard(clock.lock);
    clock.waitersChanged.wait(guard, [&] { return clock.waiters.size() >= count; });
}

size_t VirtualTimeWaiters()
{
    VirtualClock& clock = Clock();
    std::lock_guard<std::mutex> guard(clock.lock);
    // Leaves out entries that have come due but whose waits have not returned yet, which the two
    // blocking hooks still count.
    return static_cast<size_t>(std::count_if(clock.waiters.begin(), clock.waiters.end(),
                                             [&](const VirtualWaiter& waiter) { return waiter.deadline > clock.now; }));
}

void WaitForVirtualTimeWaitersAtMost(size_t count)
{
    VirtualClock& clock = Clock();
    std::unique_lock<std::mutex> guard(clock.lock);
    clock.waitersChanged.wait(guard, [&] { return clock.waiters.size() <= count; });
}

int64_t WaitClockMilliseconds()
{
    if (!VirtualTimeInUse())
        return RealNowMs();
    VirtualClock& clock = Clock();
    std::lock_guard<std::mutex> guard(clock.lock);
    return clock.now;
}

WaitDeadline::WaitDeadline(DWORD milliseconds) : mMilliseconds(milliseconds)
{
    if (milliseconds == 0 || milliseconds == kInfinite)
        return;
    if (!VirtualTimeInUse())
    {
        mDeadline = RealNowMs() + milliseconds;
        return;
    }
    mWakeDescriptor = WakeDescriptorOfThisThread();
    VirtualClock& clock = Clock();
    // The time is read and the entry added under one lock, so no advance can fall between them. At
    // time 1000 a wait of 500 is due at 1500, and an advance of 500 wakes it.
    std::lock_guard<std::mutex> guard(clock.lock);
    mDeadline = clock.now + milliseconds;
    clock.waiters.push_back({mDeadline, mWakeDescriptor});
    mRegistered = true;
    clock.waitersChanged.notify_all();
}

WaitDeadline::WaitDeadline(At due) : mMilliseconds(kInfinite)
{
    if (due.milliseconds < 0)
        return;
    if (!VirtualTimeInUse())
    {
        int64_t left = due.milliseconds - RealNowMs();
        // Capped one below the infinite value, so that a far due time still expires: 5,000,000,000
        // ms left becomes 4,294,967,294, while mDeadline keeps the exact time.
        mMilliseconds = left <= 0 ? 0 : static_cast<DWORD>(std::min<int64_t>(left, kInfinite - 1));
        mDeadline = due.milliseconds;
        return;
    }
    int wakeDescriptor = WakeDescriptorOfThisThread();
    VirtualClock& clock = Clock();
    std::lock_guard<std::mutex> guard(clock.lock);
    // A time already reached is not registered, so the test hooks do not count it as a waiter.
    if (due.milliseconds <= clock.now)
    {
        mMilliseconds = 0;
        return;
    }
    mMilliseconds = static_cast<DWORD>(std::min<int64_t>(due.milliseconds - clock.now, kInfinite - 1));
    mWakeDescriptor = wakeDescriptor;
    mDeadline = due.milliseconds;
    clock.waiters.push_back({mDeadline, mWakeDescriptor});
    mRegistered = true;
    clock.waitersChanged.notify_all();
}

WaitDeadline::~WaitDeadline()
{
    if (!mRegistered)
        return;
    VirtualClock& clock = Clock();
    std::lock_guard<std::mutex> guard(clock.lock);
    auto mine = std::find_if(clock.waiters.begin(), clock.waiters.end(),
                             [&](const VirtualWaiter& w) { return w.descriptor == mWakeDescriptor; });
    if (mine != clock.waiters.end())
        clock.waiters.erase(mine);
    clock.waitersChanged.notify_all();
}

bool WaitDeadline::Expired() const
{
    if (mMilliseconds == 0)
        return true;
    if (mMilliseconds == kInfinite)
        return false;
    if (mRegistered)
    {
        VirtualClock& clock = Clock();
        std::lock_guard<std::mutex> guard(clock.lock);
        return clock.now >= mDeadline;
    }
    return RealNowMs() >= mDeadline;
}

int WaitDeadline::PollTimeout() const
{
    if (mMilliseconds == 0)
        return 0;
    if (mMilliseconds == kInfinite || mRegistered)
        return -1;
    // poll takes an int, so a longer wait is cut short and the caller's loop polls again: with
    // 3,000,000,000 ms left the first poll lasts at most 2,147,483,647 ms.
    int64_t left = mDeadline - RealNowMs();
    return left <= 0 ? 0 : static_cast<int>(std::min<int64_t>(left, 0x7FFFFFFF));
}
}
