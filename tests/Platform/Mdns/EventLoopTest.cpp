// The poll adapter under Avahi: its time-outs and watches as Avahi uses them, freed and re-armed
// from inside their own callbacks, and a wait that a change from another thread ends.
#include "Platform/Mdns/EventLoop.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <unistd.h>

namespace
{
using Platform::Mdns::EventLoop;

timeval At(int64_t ms)
{
    return timeval{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000 * 1000)};
}

struct TimeoutLog
{
    const AvahiPoll* Api = nullptr;
    int Runs = 0;
    bool FreeItself = false;
    bool RearmForNow = false;
};

void OnTimeout(AvahiTimeout* timeout, void* userdata)
{
    auto& log = *static_cast<TimeoutLog*>(userdata);
    ++log.Runs;
    if (log.FreeItself)
        log.Api->timeout_free(timeout);
    if (log.RearmForNow)
    {
        const timeval now = At(EventLoop::NowMs());
        log.Api->timeout_update(timeout, &now);
    }
}

class EventLoopTest : public testing::Test
{
protected:
    std::recursive_mutex mLock;
    EventLoop mLoop{mLock};
    const AvahiPoll* mApi = mLoop.Api();
};

TEST_F(EventLoopTest, RunsDueTimeoutsAndAnswersTheNextDueTime)
{
    ASSERT_TRUE(mLoop.Ready());
    const int64_t now = EventLoop::NowMs();
    const timeval past = At(now - 10), later = At(now + 3600 * 1000);
    TimeoutLog due{mApi}, freed{mApi, 0, true}, rearmed{mApi, 0, false, true}, future{mApi}, disarmed{mApi};
    mApi->timeout_new(mApi, &past, &OnTimeout, &due);
    mApi->timeout_new(mApi, &past, &OnTimeout, &freed);
    mApi->timeout_new(mApi, &past, &OnTimeout, &rearmed);
    mApi->timeout_new(mApi, &later, &OnTimeout, &future);
    mApi->timeout_new(mApi, nullptr, &OnTimeout, &disarmed);

    // The re-armed one is due at once again: it runs on the next turn, not in a loop. (The turn
    // runs before the clock is read: the two arguments of one check have no order.)
    const int64_t next = mLoop.RunDue();
    EXPECT_LE(next, EventLoop::NowMs());
    EXPECT_EQ(due.Runs, 1);
    EXPECT_EQ(freed.Runs, 1);
    EXPECT_EQ(rearmed.Runs, 1);
    EXPECT_EQ(future.Runs, 0);
    EXPECT_EQ(disarmed.Runs, 0);

    rearmed.RearmForNow = false;
    EXPECT_EQ(mLoop.RunDue(), now + 3600 * 1000) << "only the future one is left armed";
    EXPECT_EQ(due.Runs, 1);
    EXPECT_EQ(freed.Runs, 1);
    EXPECT_EQ(rearmed.Runs, 2);
}

struct WatchLog
{
    const AvahiPoll* Api = nullptr;
    int Runs = 0;
    AvahiWatchEvent Seen = static_cast<AvahiWatchEvent>(0);
};

void OnWatch(AvahiWatch* watch, int fd, AvahiWatchEvent, void* userdata)
{
    auto& log = *static_cast<WatchLog*>(userdata);
    ++log.Runs;
    log.Seen = log.Api->watch_get_events(watch);
    char byte;
    [[maybe_unused]] ssize_t count = read(fd, &byte, 1);
    log.Api->watch_free(watch);
}

TEST_F(EventLoopTest, PollRunsTheWatchesWithEventsOnly)
{
    int ready[2], quiet[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(quiet), 0);
    WatchLog readyLog{mApi}, quietLog{mApi};
    mApi->watch_new(mApi, ready[0], AVAHI_WATCH_IN, &OnWatch, &readyLog);
    mApi->watch_new(mApi, quiet[0], AVAHI_WATCH_IN, &OnWatch, &quietLog);
    ASSERT_EQ(write(ready[1], "x", 1), 1);

    // The first turns may end early on the wake-up that adding the watches left.
    for (int turn = 0; turn < 3 && readyLog.Runs == 0; ++turn)
        EXPECT_EQ(mLoop.Poll(1000), 0);
    EXPECT_EQ(readyLog.Runs, 1);
    EXPECT_EQ(readyLog.Seen, AVAHI_WATCH_IN);
    EXPECT_EQ(quietLog.Runs, 0);

    // Freed inside its callback, the watch is not polled again.
    ASSERT_EQ(write(ready[1], "x", 1), 1);
    EXPECT_EQ(mLoop.Poll(10), 0);
    EXPECT_EQ(readyLog.Runs, 1);
    for (int fd : {ready[0], ready[1], quiet[0], quiet[1]})
        close(fd);
}

TEST_F(EventLoopTest, ATimeoutSetFromAnotherThreadEndsTheWait)
{
    // Nothing is watched or due: only the change can end this wait before ten minutes.
    std::future<int> waiting = std::async(std::launch::async, [&] { return mLoop.Poll(600000); });
    const timeval later = At(EventLoop::NowMs() + 1000);
    TimeoutLog log{mApi};
    mApi->timeout_new(mApi, &later, &OnTimeout, &log);
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), 0);
}
}
