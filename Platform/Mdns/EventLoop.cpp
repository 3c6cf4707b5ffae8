/*
 * Implements Avahi's poll interface on top of poll(2). The constructor fills a table of callbacks
 * through which Avahi creates, changes and frees watches and time-outs; RunDue then fires the
 * time-outs that are due, and Poll waits on the watched descriptors and dispatches what happened.
 * Both raise mDispatching while they use the lists, and a freed entry is only marked dead until
 * that count is back at zero. An eventfd in the poll set lets a change to the lists end a running
 * wait.
 */
#include "Platform/Mdns/EventLoop.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/time.h>
#include <unistd.h>

// Avahi leaves these two to the poll adapter.
struct AvahiWatch
{
    Platform::Mdns::EventLoop* Loop;
    int Fd;
    AvahiWatchEvent Wanted;
    AvahiWatchEvent Happened;
    AvahiWatchCallback Callback;
    void* Userdata;
    bool Dead;
};

struct AvahiTimeout
{
    Platform::Mdns::EventLoop* Loop;
    bool Armed;
    // Keeps its old value when the time-out is disarmed, so it counts only together with Armed.
    int64_t DueMs;
    AvahiTimeoutCallback Callback;
    void* Userdata;
    bool Dead;
};

namespace Platform::Mdns
{
namespace
{
int64_t Ms(const timeval& tv)
{
    // The fraction of a millisecond is dropped: 5 s and 250999 us give 5250.
    return static_cast<int64_t>(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
}

EventLoop& LoopOf(const AvahiPoll* api)
{
    return *static_cast<EventLoop*>(api->userdata);
}
}

int64_t EventLoop::NowMs()
{
    // Avahi computes its absolute times with gettimeofday.
    timeval now{};
    gettimeofday(&now, nullptr);
    return Ms(now);
}

EventLoop::EventLoop(std::recursive_mutex& engineLock)
    : mEngineLock(engineLock), mWakeFd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    // WatchNew and TimeoutNew get back to the loop through this pointer, so the loop must stay at
    // one address.
    mApi.userdata = this;
    mApi.watch_new = &WatchNew;
    mApi.watch_update = &WatchUpdate;
    mApi.watch_get_events = &WatchGetEvents;
    mApi.watch_free = &WatchFree;
    mApi.timeout_new = &TimeoutNew;
    mApi.timeout_update = &TimeoutUpdate;
    mApi.timeout_free = &TimeoutFree;
}

EventLoop::~EventLoop()
{
    if (mWakeFd >= 0)
        close(mWakeFd);
}

void EventLoop::Wake()
{
    const uint64_t one = 1;
    // The write adds to the eventfd's counter, which stays readable until Poll drains it, so a
    // wake that comes just before the wait still ends it. A full counter refuses the write but is
    // readable already.
    [[maybe_unused]] ssize_t written = write(mWakeFd, &one, sizeof one);
}

int64_t EventLoop::RunDue()
{
    std::lock_guard<std::recursive_mutex> lock(mEngineLock);
    ++mDispatching;
    const int64_t now = NowMs();
    // Callbacks may add time-outs to the list: walk it by index, and only the entries present
    // now, so that a time-out armed for "now" by a callback waits for the next turn.
    const size_t count = mTimeouts.size();
    for (size_t i = 0; i < count; ++i)
    {
        // Refers to the heap entry, not to the list's slot, so it stays valid when a callback
        // makes the list grow.
        AvahiTimeout& timeout = *mTimeouts[i];
        if (timeout.Dead || !timeout.Armed || timeout.DueMs > now)
            continue;
        // Disarmed before the call, so that a callback which arms the same time-out again through
        // TimeoutUpdate is not undone.
        timeout.Armed = false;
        timeout.Callback(&timeout, timeout.Userdata);
    }
    --mDispatching;
    Sweep();
    // Computed after the callbacks, so it takes in what they armed; the result may already be in
    // the past.
    int64_t next = kNothingDue;
    for (const std::unique_ptr<AvahiTimeout>& timeout : mTimeouts)
        if (!timeout->Dead && timeout->Armed)
            next = std::min(next, timeout->DueMs);
    return next;
}

int EventLoop::Poll(int32_t milliseconds)
{
    std::vector<pollfd> entries;
    std::vector<AvahiWatch*> watched;
    {
        std::lock_guard<std::recursive_mutex> lock(mEngineLock);
        // Held over the wait: a watch freed meanwhile by another thread stays until the sweep.
        ++mDispatching;
        entries.push_back({mWakeFd, POLLIN, 0});
        for (const std::unique_ptr<AvahiWatch>& watch : mWatches)
        {
            if (watch->Dead)
                continue;
            // Avahi's event bits have the values of poll's, so they pass unconverted both ways.
            // The wait works on this copy: a later WatchUpdate counts from the next Poll.
            entries.push_back({watch->Fd, static_cast<short>(watch->Wanted), 0});
            watched.push_back(watch.get());
        }
    }
    // The engine lock is released here: the caller took it only around the engine call, and
    // this wait must not hold it.
    const int ready = poll(entries.data(), entries.size(), milliseconds);
    // A signal that interrupts the wait is no failure; the turn just ends without events.
    const int failure = ready < 0 && errno != EINTR ? errno : 0;
    std::lock_guard<std::recursive_mutex> lock(mEngineLock);
    if (entries[0].revents)
    {
        uint64_t drained = 0;
        // One read resets the counter, however many wakes had piled up.
        [[maybe_unused]] ssize_t count = read(mWakeFd, &drained, sizeof drained);
    }
    for (size_t i = 0; ready > 0 && i < watched.size(); ++i)
    {
        AvahiWatch& watch = *watched[i];
        // Entry 0 is the wake descriptor, so watch i has its result at i + 1.
        const short revents = entries[i + 1].revents;
        // A watch freed by an earlier callback of this turn is still in the list, marked dead.
        if (watch.Dead || revents == 0)
            continue;
        watch.Happened = static_cast<AvahiWatchEvent>(revents);
        watch.Callback(&watch, watch.Fd, watch.Happened, watch.Userdata);
        watch.Happened = static_cast<AvahiWatchEvent>(0);
    }
    --mDispatching;
    Sweep();
    return failure;
}

void EventLoop::Sweep()
{
    // RunDue and Poll can overlap on two threads; only the last one to finish may erase, since the
    // other still holds indexes or raw pointers.
    if (mDispatching)
        return;
    auto dead = [](const auto& entry) { return entry->Dead; };
    mWatches.erase(std::remove_if(mWatches.begin(), mWatches.end(), dead), mWatches.end());
    mTimeouts.erase(std::remove_if(mTimeouts.begin(), mTimeouts.end(), dead), mTimeouts.end());
}

AvahiWatch* EventLoop::WatchNew(const AvahiPoll* api, int fd, AvahiWatchEvent event, AvahiWatchCallback callback,
                                void* userdata)
{
    EventLoop& loop = LoopOf(api);
    std::lock_guard<std::recursive_mutex> lock(loop.mEngineLock);
    loop.mWatches.push_back(std::unique_ptr<AvahiWatch>(
        new AvahiWatch{&loop, fd, event, static_cast<AvahiWatchEvent>(0), callback, userdata, false}));
    loop.Wake();
    return loop.mWatches.back().get();
}

void EventLoop::WatchUpdate(AvahiWatch* watch, AvahiWatchEvent event)
{
    watch->Wanted = event;
    watch->Loop->Wake();
}

AvahiWatchEvent EventLoop::WatchGetEvents(AvahiWatch* watch)
{
    return watch->Happened;
}

void EventLoop::WatchFree(AvahiWatch* watch)
{
    watch->Dead = true;
    // Destroys the watch at once when nothing is dispatching, so the caller must not touch it
    // afterwards.
    watch->Loop->Sweep();
}

AvahiTimeout* EventLoop::TimeoutNew(const AvahiPoll* api, const struct timeval* tv, AvahiTimeoutCallback callback,
                                    void* userdata)
{
    EventLoop& loop = LoopOf(api);
    std::lock_guard<std::recursive_mutex> lock(loop.mEngineLock);
    // Without a time the entry is created disarmed and waits for TimeoutUpdate.
    loop.mTimeouts.push_back(std::unique_ptr<AvahiTimeout>(
        new AvahiTimeout{&loop, tv != nullptr, tv ? Ms(*tv) : 0, callback, userdata, false}));
    loop.Wake();
    return loop.mTimeouts.back().get();
}

void EventLoop::TimeoutUpdate(AvahiTimeout* timeout, const struct timeval* tv)
{
    timeout->Armed = tv != nullptr;
    if (tv)
        timeout->DueMs = Ms(*tv);
    timeout->Loop->Wake();
}

void EventLoop::TimeoutFree(AvahiTimeout* timeout)
{
    timeout->Dead = true;
    timeout->Loop->Sweep();
}
}
