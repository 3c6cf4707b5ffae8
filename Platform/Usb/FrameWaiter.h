#pragma once
// The bus thread's wait in real time: until an absolute time on the monotonic clock (the start
// of the next bus frame) or until another thread kicks it, whichever comes first. It takes no
// lock that another thread holds, so an ordinary thread that a busy machine preempted cannot
// make the bus late, and a deadline that is absolute does not move when the thread itself is
// preempted between reckoning it and waiting.
#include <cstdint>

class FrameWaiter
{
public:
    FrameWaiter();
    ~FrameWaiter();
    FrameWaiter(const FrameWaiter&) = delete;
    FrameWaiter& operator=(const FrameWaiter&) = delete;

    // Any thread, any time; a kick that comes before the wait ends it at once.
    void Kick();
    // The bus thread only. `monotonicNs` below 0 waits for a kick alone.
    void WaitUntil(int64_t monotonicNs);

private:
    int mKicks;
    int mTimer;
};
