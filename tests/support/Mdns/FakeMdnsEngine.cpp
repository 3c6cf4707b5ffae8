/*
 * Plays the network for code that drives an mDNS engine. A scripted event becomes a Work item that
 * RunOnEngine queues and waits on; Poll, on the engine's thread, takes the queue and runs each
 * item, which calls back the browses or resolves then running. mLock guards the scripted state,
 * mQueueLock the queue and the exit flag. Work runs under mLock and may take mQueueLock, as
 * StartExit does, so mLock must never be taken while mQueueLock is held, or the two threads could
 * deadlock.
 */
#include "tests/support/Mdns/FakeMdnsEngine.h"

#include <chrono>
#include <cstring>

namespace Tolvar::Test
{
using namespace Platform::Mdns;

namespace
{
constexpr auto kScriptWait = std::chrono::seconds(10);
}

bool FakeMdnsEngine::RunOnEngine(std::function<void()> work)
{
    // The queue holds only a pointer to this local, so the function may return only once the item
    // has run or is out of the queue.
    Work item{std::move(work)};
    std::unique_lock<std::mutex> queue(mQueueLock);
    mQueue.push_back(&item);
    mQueueChanged.notify_all();
    if (mQueueChanged.wait_for(queue, kScriptWait, [&] { return item.Done; }))
        return true;
    if (std::erase(mQueue, &item) != 0)
        return false;
    // Poll has taken it already: it must not outlive that run.
    mQueueChanged.wait(queue, [&] { return item.Done; });
    return true;
}

bool FakeMdnsEngine::Announce(const std::string& instance, InterfaceId interface, bool add, uint16_t recordType)
{
    return RunOnEngine([=, this] { Answer(instance, interface, add, recordType); });
}

bool FakeMdnsEngine::Announce(const std::vector<std::string>& instances, InterfaceId interface, bool add)
{
    // Capturing by reference works because RunOnEngine returns only after the work has run or been
    // withdrawn.
    return RunOnEngine([&, this] {
        for (const std::string& instance : instances)
            Answer(instance, interface, add, kRecordTypePtr);
    });
}

void FakeMdnsEngine::Answer(const std::string& instance, InterfaceId interface, bool add, uint16_t recordType)
{
    BrowseAnswer answer{recordType, {}, interface};
    MakeDomainName(instance, answer.Target);
    // A callback may start or stop browses, which would upset a loop over mBrowses itself. The
    // loop walks a copy and looks each question up again, so one stopped by an earlier callback is
    // skipped and one started meanwhile gets no answer.
    const auto browses = mBrowses;
    for (const auto& [question, browse] : browses)
        if (mBrowses.count(question))
            browse.Callback(browse.Context, answer, add);
}

bool FakeMdnsEngine::Resolve(const std::string& instance, InterfaceId interface, AddressType type,
                             const std::vector<uint8_t>& address, uint16_t port, const std::vector<uint8_t>& txt)
{
    // True means that the work ran, not that a resolve matched.
    return RunOnEngine([=, this] {
        DomainName name;
        MakeDomainName(instance, name);
        const auto resolves = mResolves;
        for (const auto& [query, resolving] : resolves)
        {
            // The lookup comes first: once a query is stopped its Info may be gone, so it must not
            // be read.
            if (!mResolves.count(query) || resolving.Info->Interface != interface ||
                !SameDomainName(resolving.Info->Name, name))
                continue;
            ServiceInfo& info = *resolving.Info;
            info.Type = type;
            // A 4-byte address leaves the rest of the field zero; one longer than the field is cut
            // to fit.
            std::memset(info.Address, 0, sizeof info.Address);
            std::memcpy(info.Address, address.data(), std::min(address.size(), sizeof info.Address));
            info.Port = port;
            info.Txt = txt;
            resolving.Callback(resolving.Context, *query, info, false);
        }
    });
}

bool FakeMdnsEngine::FailResolve(const std::string& instance, InterfaceId interface)
{
    return RunOnEngine([=, this] {
        DomainName name;
        MakeDomainName(instance, name);
        const auto resolves = mResolves;
        for (const auto& [query, resolving] : resolves)
            if (mResolves.count(query) && resolving.Info->Interface == interface &&
                SameDomainName(resolving.Info->Name, name))
                resolving.Callback(resolving.Context, *query, *resolving.Info, true);
    });
}

void FakeMdnsEngine::SetFailures(const FakeMdnsFailures& failures)
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    mFailures = failures;
}

void FakeMdnsEngine::SetNextDue(Ticks interval)
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    // An absolute time: the interval is Execute() minus TimeNow().
    mNextDue = mNow + interval;
}

FakeMdnsCounts FakeMdnsEngine::Counts()
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    return mCounts;
}

std::vector<int32_t> FakeMdnsEngine::PollWaits()
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    return mPollWaits;
}

size_t FakeMdnsEngine::RunningResolves()
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    return mResolves.size();
}

int FakeMdnsEngine::Init(size_t)
{
    {
        std::lock_guard<std::mutex> queue(mQueueLock);
        mExitStarted = false;
    }
    std::lock_guard<std::recursive_mutex> lock(mLock);
    ++mCounts.Inits;
    return mFailures.Init ? -65537 : 0;
}

Ticks FakeMdnsEngine::Execute()
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    return mNextDue;
}

Ticks FakeMdnsEngine::TimeNow()
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    return mNow;
}

// Runs the scripted work queued so far; without any, waits until some arrives or the exit
// starts (the virtual clock does not move, so the wait is not a timeout).
int FakeMdnsEngine::Poll(int32_t milliseconds)
{
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        ++mCounts.Polls;
        mPollWaits.push_back(milliseconds);
        // Returns before the queue is touched, so queued work stays for a later Poll or until its
        // caller gives up.
        if (mFailures.Poll)
            return -1;
    }
    std::unique_lock<std::mutex> queue(mQueueLock);
    mQueueChanged.wait(queue, [this] { return !mQueue.empty() || mExitStarted; });
    std::vector<Work*> work;
    // From here a caller that times out no longer finds its item in mQueue and waits for Done,
    // which keeps these pointers valid.
    work.swap(mQueue);
    queue.unlock();
    for (Work* item : work)
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        item->Run();
    }
    queue.lock();
    // Set after the whole batch has run, so the first caller also waits for the last item. Once
    // the lock is released an item may be gone.
    for (Work* item : work)
        item->Done = true;
    mQueueChanged.notify_all();
    return 0;
}

int FakeMdnsEngine::StartBrowse(BrowseQuestion& question, const DomainName&, const DomainName&, InterfaceId,
                                BrowseCallback callback, void* context)
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (mFailures.Browse)
        return -65537;
    ++mCounts.BrowsesStarted;
    // The question's address is the key, so it must stay in place until StopBrowse. A scripted
    // failure records and counts nothing.
    mBrowses[&question] = {callback, context};
    question.Engine = this;
    return 0;
}

void FakeMdnsEngine::StopBrowse(BrowseQuestion& question)
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    // Stopping a browse that is not running is not counted.
    if (mBrowses.erase(&question))
        ++mCounts.BrowsesStopped;
    question.Engine = nullptr;
}

int FakeMdnsEngine::StartResolve(ResolveQuery& query, ServiceInfo& info, ResolveCallback callback, void* context)
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (mFailures.Resolve)
        return -65537;
    ++mCounts.ResolvesStarted;
    // Resolve later writes through this Info pointer, so it must stay valid until StopResolve.
    mResolves[&query] = {&info, callback, context};
    query.Engine = this;
    return 0;
}

void FakeMdnsEngine::StopResolve(ResolveQuery& query)
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    if (mResolves.erase(&query))
        ++mCounts.ResolvesStopped;
    query.Engine = nullptr;
}

void FakeMdnsEngine::StartExit()
{
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        ++mCounts.ExitsStarted;
    }
    std::lock_guard<std::mutex> queue(mQueueLock);
    mExitStarted = true;
    // Wakes a Poll that has no work; after this, Poll no longer waits until Init clears the flag.
    mQueueChanged.notify_all();
}

bool FakeMdnsEngine::ExitStarted()
{
    std::lock_guard<std::mutex> queue(mQueueLock);
    return mExitStarted;
}

Ticks FakeMdnsEngine::ShutdownTime()
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    return mNow;
}

bool FakeMdnsEngine::HasResourceRecords()
{
    return false;
}

void FakeMdnsEngine::FinalExit()
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    ++mCounts.FinalExits;
    // What still runs is dropped without counting as stopped, so the counts show what was never
    // stopped.
    mBrowses.clear();
    mResolves.clear();
}

void FakeMdnsEngine::SetupInterfaceList()
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    ++mCounts.InterfaceSetups;
}

void FakeMdnsEngine::SetupDnsConfig()
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    ++mCounts.DnsSetups;
}

void FakeMdnsEngine::ShowTaskSchedulingError()
{
    std::lock_guard<std::recursive_mutex> lock(mLock);
    ++mCounts.SchedulingErrors;
}
}
