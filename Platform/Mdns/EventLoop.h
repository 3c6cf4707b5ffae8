#pragma once
// The poll adapter that Avahi's embeddable core runs on: its watches and time-outs are ours, so
// the engine's owner drives it with two calls, RunDue (the time-outs that are due) and Poll
// (waiting for socket events up to a time limit), instead of handing a thread to Avahi.
//
// Threads: every call, the callbacks included, runs under the engine's lock, except the wait
// inside Poll, which releases it. A change of watches or time-outs made by another thread wakes
// that wait, so a browse or resolve started elsewhere is served at once.
#include <avahi-common/watch.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace Platform::Mdns
{
class EventLoop
{
public:
    // Milliseconds on the same clock as the absolute times Avahi hands to its time-outs.
    static int64_t NowMs();

    explicit EventLoop(std::recursive_mutex& engineLock);
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // False when the wake-up descriptor could not be made.
    bool Ready() const { return mWakeFd >= 0; }
    const AvahiPoll* Api() const { return &mApi; }

    // Runs the time-outs that are due; the time of the next one, or kNothingDue.
    int64_t RunDue();
    static constexpr int64_t kNothingDue = INT64_MAX;
    // Waits up to milliseconds for events on the watched sockets and runs their callbacks;
    // 0, or errno when the wait itself failed. Called with the engine lock held once.
    int Poll(int32_t milliseconds);
    // Ends a Poll now (from any thread).
    void Wake();

private:
    static AvahiWatch* WatchNew(const AvahiPoll* api, int fd, AvahiWatchEvent event, AvahiWatchCallback callback,
                                void* userdata);
    static void WatchUpdate(AvahiWatch* watch, AvahiWatchEvent event);
    static AvahiWatchEvent WatchGetEvents(AvahiWatch* watch);
    static void WatchFree(AvahiWatch* watch);
    static AvahiTimeout* TimeoutNew(const AvahiPoll* api, const struct timeval* tv, AvahiTimeoutCallback callback,
                                    void* userdata);
    static void TimeoutUpdate(AvahiTimeout* timeout, const struct timeval* tv);
    static void TimeoutFree(AvahiTimeout* timeout);

    // Forgets the watches and time-outs freed meanwhile; never while their callbacks run.
    void Sweep();

    std::recursive_mutex& mEngineLock;
    AvahiPoll mApi{};
    int mWakeFd = -1;
    // Freed entries stay (marked dead) until the next sweep: Avahi frees them from inside
    // callbacks of the same list.
    std::vector<std::unique_ptr<AvahiWatch>> mWatches;
    std::vector<std::unique_ptr<AvahiTimeout>> mTimeouts;
    int mDispatching = 0;
};
}
