#pragma once
// A multicast-DNS engine whose network is a script: the test announces, withdraws and resolves
// instances, makes init, browse, resolve or poll fail, sets the time of the next due work, and
// counts what the engine was asked to start and stop. Scripted events run inside Poll, on the
// thread that drives the engine, as network events do; engine time advances only by what the
// test sets.
#include "Platform/Mdns/MdnsEngine.h"

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace Tolvar::Test
{
struct FakeMdnsCounts
{
    int Inits = 0;
    int BrowsesStarted = 0;
    int BrowsesStopped = 0;
    int ResolvesStarted = 0;
    int ResolvesStopped = 0;
    int ExitsStarted = 0;
    int FinalExits = 0;
    int InterfaceSetups = 0;
    int DnsSetups = 0;
    int SchedulingErrors = 0;
    int Polls = 0;
};

struct FakeMdnsFailures
{
    bool Init = false;
    bool Browse = false;
    bool Resolve = false;
    bool Poll = false;
};

class FakeMdnsEngine : public Platform::Mdns::Engine
{
public:
    // Scripted network events. Each waits until the engine's thread has run it inside Poll;
    // false when no Poll took it within ten seconds.
    bool Announce(const std::string& instance, Platform::Mdns::InterfaceId interface, bool add = true,
                  uint16_t recordType = Platform::Mdns::kRecordTypePtr);
    // Many instances at once, in order, in one turn of the engine.
    bool Announce(const std::vector<std::string>& instances, Platform::Mdns::InterfaceId interface, bool add = true);
    // Answers every running resolve of that instance on that interface.
    bool Resolve(const std::string& instance, Platform::Mdns::InterfaceId interface, Platform::Mdns::AddressType type,
                 const std::vector<uint8_t>& address, uint16_t port, const std::vector<uint8_t>& txt);
    // Gives up every running resolve of that instance on that interface, as when no answer came.
    bool FailResolve(const std::string& instance, Platform::Mdns::InterfaceId interface);
    // Runs work inside Poll, under the engine lock.
    bool RunOnEngine(std::function<void()> work);

    void SetFailures(const FakeMdnsFailures& failures);
    // Execute answers now + interval; TimeNow answers now.
    void SetNextDue(Platform::Mdns::Ticks interval);
    FakeMdnsCounts Counts();
    // The milliseconds of every Poll so far.
    std::vector<int32_t> PollWaits();
    size_t RunningResolves();

    int Init(size_t cacheEntities) override;
    Platform::Mdns::Ticks Execute() override;
    Platform::Mdns::Ticks TimeNow() override;
    int Poll(int32_t milliseconds) override;
    int StartBrowse(Platform::Mdns::BrowseQuestion& question, const Platform::Mdns::DomainName& type,
                    const Platform::Mdns::DomainName& domain, Platform::Mdns::InterfaceId interface,
                    Platform::Mdns::BrowseCallback callback, void* context) override;
    void StopBrowse(Platform::Mdns::BrowseQuestion& question) override;
    int StartResolve(Platform::Mdns::ResolveQuery& query, Platform::Mdns::ServiceInfo& info,
                     Platform::Mdns::ResolveCallback callback, void* context) override;
    void StopResolve(Platform::Mdns::ResolveQuery& query) override;
    void StartExit() override;
    bool ExitStarted() override;
    Platform::Mdns::Ticks ShutdownTime() override;
    bool HasResourceRecords() override;
    void FinalExit() override;
    void SetupInterfaceList() override;
    void SetupDnsConfig() override;
    void ShowTaskSchedulingError() override;

private:
    struct Browse
    {
        Platform::Mdns::BrowseCallback Callback;
        void* Context;
    };
    struct Resolving
    {
        Platform::Mdns::ServiceInfo* Info;
        Platform::Mdns::ResolveCallback Callback;
        void* Context;
    };
    // One browse answer to every browse, on the engine's thread.
    void Answer(const std::string& instance, Platform::Mdns::InterfaceId interface, bool add, uint16_t recordType);

    struct Work
    {
        std::function<void()> Run;
        bool Done = false;
    };

    // The engine lock: held in every call and around callbacks, which call back in.
    std::recursive_mutex mLock;
    // Guards the work queue and wakes Poll; never held while work runs.
    std::mutex mQueueLock;
    std::condition_variable mQueueChanged;
    std::vector<Work*> mQueue;
    bool mExitStarted = false;

    FakeMdnsFailures mFailures;
    FakeMdnsCounts mCounts;
    std::vector<int32_t> mPollWaits;
    Platform::Mdns::Ticks mNow = 0;
    Platform::Mdns::Ticks mNextDue = 0;
    std::map<Platform::Mdns::BrowseQuestion*, Browse> mBrowses;
    std::map<Platform::Mdns::ResolveQuery*, Resolving> mResolves;
};
}
