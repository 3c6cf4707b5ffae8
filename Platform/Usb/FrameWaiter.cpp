/*
 * Sleeps in poll on an eventfd, which Kick writes, and a timerfd, which WaitUntil arms. The
 * eventfd's counter remembers kicks made before the wait, and one read clears them all, so several
 * kicks may end a single wait.
 */
#include "Platform/Usb/FrameWaiter.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cerrno>

FrameWaiter::FrameWaiter()
    : mKicks(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)),
      mTimer(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC))
{
}

FrameWaiter::~FrameWaiter()
{
    close(mKicks);
    close(mTimer);
}

void FrameWaiter::Kick()
{
    uint64_t one = 1;
    // A full counter means a kick is pending already.
    while (write(mKicks, &one, sizeof one) < 0 && errno == EINTR)
    {
    }
}

void FrameWaiter::WaitUntil(int64_t monotonicNs)
{
    // Left all zero for a negative time, this disarms the timer, so an earlier deadline cannot end
    // the wait.
    itimerspec when{};
    if (monotonicNs >= 0)
    {
        when.it_value.tv_sec = monotonicNs / 1000000000;
        when.it_value.tv_nsec = monotonicNs % 1000000000;
        if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0)
            when.it_value.tv_nsec = 1; // zero would disarm the timer
    }
    // An absolute time already past expires at once.
    timerfd_settime(mTimer, TFD_TIMER_ABSTIME, &when, nullptr);
    pollfd watched[2] = {{mKicks, POLLIN, 0}, {mTimer, POLLIN, 0}};
    while (poll(watched, 2, -1) < 0 && errno == EINTR)
    {
    }
    // Reading resets each descriptor; otherwise the next poll would return immediately.
    uint64_t count;
    if (watched[0].revents & POLLIN)
        (void)read(mKicks, &count, sizeof count);
    if (watched[1].revents & POLLIN)
        (void)read(mTimer, &count, sizeof count);
}
