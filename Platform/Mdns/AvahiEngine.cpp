// The process's multicast-DNS engine over Avahi's embeddable core. It only browses and
// resolves: the server has IPv4 only, wide-area lookups off and publishing disabled, so it never
// announces the machine's host name or addresses and cannot compete with a responder the
// machine already runs. It uses the interfaces that TOLVAR_MDNS_INTERFACES names (separated by
// commas), else every multicast interface but loopback. Avahi runs on our event loop, driven by
// the discovery core's thread through Execute and Poll.
#include "Platform/Core/DebugOutput.h"
#include "Platform/Mdns/EventLoop.h"
#include "Platform/Mdns/MdnsEngine.h"

#include <avahi-common/domain.h>
#include <avahi-common/error.h>
#include <avahi-common/strlst.h>
#include <avahi-core/core.h>
#include <avahi-core/log.h>
#include <avahi-core/lookup.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>

namespace Platform::Mdns
{
namespace
{
constexpr int kFailed = -1;
// How far ahead Execute answers when no work is due: the core's loop waits at most 2 s anyway.
constexpr Ticks kIdleTicks = 3600 * kTicksPerSecond;

void Diagnose(const std::string& text)
{
    OutputDebugStringA(("NetworkDiscoveryCore: " + text + "\n").c_str());
}

void AvahiLog(AvahiLogLevel level, const char* text)
{
    if (level <= AVAHI_LOG_NOTICE)
        Diagnose(text);
}

AvahiIfIndex AvahiInterface(InterfaceId interface)
{
    return interface == kAnyInterface ? AVAHI_IF_UNSPEC : static_cast<AvahiIfIndex>(interface);
}

// Avahi writes names without the final dot.
std::string WithoutFinalDot(const DomainName& name)
{
    std::string text = name.Dotted;
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text;
}

// The interface names of the setting, or none for Avahi's choice.
AvahiStringList* AllowedInterfaces()
{
    const char* setting = std::getenv("TOLVAR_MDNS_INTERFACES");
    if (!setting)
        return nullptr;
    AvahiStringList* names = nullptr;
    std::istringstream split(setting);
    for (std::string name; std::getline(split, name, ',');)
        if (!name.empty())
            names = avahi_string_list_add(names, name.c_str());
    return names;
}

// The TXT record as it stood on the wire: length-prefixed strings, in order.
std::vector<uint8_t> TxtBytes(AvahiStringList* list)
{
    std::vector<uint8_t> bytes(avahi_string_list_serialize(list, nullptr, 0));
    bytes.resize(avahi_string_list_serialize(list, bytes.data(), bytes.size()));
    return bytes;
}

class AvahiEngine final : public Engine
{
public:
    int Init(size_t cacheEntities) override
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        if (mServer)
            return kFailed;
        avahi_set_log_function(&AvahiLog);
        mLoop = std::make_unique<EventLoop>(mLock);
        if (!mLoop->Ready())
        {
            Diagnose("no wake-up descriptor for the event loop");
            mLoop.reset();
            return kFailed;
        }
        AvahiServerConfig config;
        avahi_server_config_init(&config);
        config.use_ipv4 = 1;
        config.use_ipv6 = 0;
        config.enable_wide_area = 0;
        config.disable_publishing = 1;
        config.publish_hinfo = 0;
        config.publish_addresses = 0;
        config.publish_workstation = 0;
        config.publish_domain = 0;
        config.n_cache_entries_max = static_cast<unsigned>(cacheEntities);
        config.allow_interfaces = AllowedInterfaces();
        int error = 0;
        mServer = avahi_server_new(mLoop->Api(), &config, &ServerChanged, this, &error);
        avahi_server_config_free(&config);
        if (!mServer)
        {
            Diagnose(std::string("the engine did not start: ") + avahi_strerror(error));
            mLoop.reset();
            return error ? error : kFailed;
        }
        mExitStarted = false;
        return 0;
    }

    Ticks Execute() override
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        if (!mLoop)
            return TimeNow() + kIdleTicks;
        const int64_t next = mLoop->RunDue();
        return next == EventLoop::kNothingDue ? TimeNow() + kIdleTicks : next;
    }

    Ticks TimeNow() override { return EventLoop::NowMs(); }

    int Poll(int32_t milliseconds) override
    {
        EventLoop* loop = nullptr;
        {
            std::lock_guard<std::recursive_mutex> lock(mLock);
            loop = mLoop.get();
        }
        if (!loop)
            return kFailed;
        const int failure = loop->Poll(milliseconds);
        if (failure)
            Diagnose(std::string("waiting for network events failed: ") + std::strerror(failure));
        return failure;
    }

    int StartBrowse(BrowseQuestion& question, const DomainName& type, const DomainName& domain, InterfaceId interface,
                    BrowseCallback callback, void* context) override
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        if (!mServer || question.Engine)
            return kFailed;
        auto browse = std::make_unique<Browse>(Browse{callback, context});
        browse->Browser = avahi_s_service_browser_new(mServer, AvahiInterface(interface), AVAHI_PROTO_INET,
                                                      WithoutFinalDot(type).c_str(), WithoutFinalDot(domain).c_str(),
                                                      static_cast<AvahiLookupFlags>(0), &BrowseChanged, browse.get());
        const bool made = browse->Browser != nullptr;
        return Keep(mBrowses, question, std::move(browse), made, "browsing for " + type.Dotted);
    }

    void StopBrowse(BrowseQuestion& question) override
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        Forget(mBrowses, question);
    }

    int StartResolve(ResolveQuery& query, ServiceInfo& info, ResolveCallback callback, void* context) override
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        if (!mServer || query.Engine)
            return kFailed;
        char name[AVAHI_LABEL_MAX];
        char type[AVAHI_DOMAIN_NAME_MAX];
        char domain[AVAHI_DOMAIN_NAME_MAX];
        if (avahi_service_name_split(WithoutFinalDot(info.Name).c_str(), name, sizeof name, type, sizeof type, domain,
                                     sizeof domain) < 0)
        {
            Diagnose("not a service instance name: " + info.Name.Dotted);
            return kFailed;
        }
        auto resolve = std::make_unique<Resolve>(Resolve{&query, &info, callback, context});
        resolve->Resolver = avahi_s_service_resolver_new(
            mServer, AvahiInterface(info.Interface), AVAHI_PROTO_INET, name, type, domain, AVAHI_PROTO_INET,
            static_cast<AvahiLookupFlags>(0), &ResolveChanged, resolve.get());
        const bool made = resolve->Resolver != nullptr;
        return Keep(mResolves, query, std::move(resolve), made, "resolving " + info.Name.Dotted);
    }

    void StopResolve(ResolveQuery& query) override
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        Forget(mResolves, query);
    }

    // Nothing is published, so there are no goodbyes to send: the shutdown only ends the work.
    void StartExit() override
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        mExitStarted = true;
        if (mLoop)
            mLoop->Wake();
    }

    bool ExitStarted() override
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        return mExitStarted;
    }

    Ticks ShutdownTime() override { return TimeNow(); }
    bool HasResourceRecords() override { return false; }

    void FinalExit() override
    {
        std::lock_guard<std::recursive_mutex> lock(mLock);
        // Browses and resolves still running end before the server; their callers' records say so.
        while (!mBrowses.empty())
            Forget(mBrowses, *mBrowses.begin()->first);
        while (!mResolves.empty())
            Forget(mResolves, *mResolves.begin()->first);
        if (mServer)
            avahi_server_free(mServer);
        mServer = nullptr;
        mLoop.reset();
        mExitStarted = false;
    }

    // Avahi follows the interfaces itself (through netlink) and has no unicast DNS to set up
    // with wide-area lookups off.
    void SetupInterfaceList() override {}
    void SetupDnsConfig() override {}

    void ShowTaskSchedulingError() override { Diagnose("due work has run late for a second"); }

private:
    // A running browse or resolve; it frees Avahi's object as it goes.
    struct Browse
    {
        BrowseCallback Callback;
        void* Context;
        AvahiSServiceBrowser* Browser = nullptr;
        ~Browse()
        {
            if (Browser)
                avahi_s_service_browser_free(Browser);
        }
    };
    struct Resolve
    {
        ResolveQuery* Query;
        ServiceInfo* Info;
        ResolveCallback Callback;
        void* Context;
        AvahiSServiceResolver* Resolver = nullptr;
        ~Resolve()
        {
            if (Resolver)
                avahi_s_service_resolver_free(Resolver);
        }
    };

    // Keeps the caller's browse or resolve when Avahi made its object; else says why not.
    template <class Caller, class Record>
    int Keep(std::map<Caller*, std::unique_ptr<Record>>& running, Caller& caller, std::unique_ptr<Record> record,
             bool made, const std::string& what)
    {
        if (!made)
        {
            Diagnose(what + " failed: " + avahi_strerror(avahi_server_errno(mServer)));
            return kFailed;
        }
        caller.Engine = record.get();
        running[&caller] = std::move(record);
        return 0;
    }

    // Ends the caller's browse or resolve, if it runs.
    template <class Caller, class Record>
    static void Forget(std::map<Caller*, std::unique_ptr<Record>>& running, Caller& caller)
    {
        if (running.erase(&caller))
            caller.Engine = nullptr;
    }

    static void ServerChanged(AvahiServer*, AvahiServerState state, void*)
    {
        if (state == AVAHI_SERVER_FAILURE)
            Diagnose("the engine failed");
    }

    // New instances are adds; goodbyes and expiries arrive as removes.
    static void BrowseChanged(AvahiSServiceBrowser*, AvahiIfIndex interface, AvahiProtocol, AvahiBrowserEvent event,
                              const char* name, const char* type, const char* domain, AvahiLookupResultFlags,
                              void* userdata)
    {
        Browse& browse = *static_cast<Browse*>(userdata);
        if (event == AVAHI_BROWSER_FAILURE)
        {
            Diagnose("browsing failed");
            return;
        }
        if (event != AVAHI_BROWSER_NEW && event != AVAHI_BROWSER_REMOVE)
            return;
        char joined[AVAHI_DOMAIN_NAME_MAX];
        BrowseAnswer answer;
        answer.RecordType = kRecordTypePtr;
        answer.Interface = static_cast<InterfaceId>(interface);
        if (avahi_service_name_join(joined, sizeof joined, name, type, domain) < 0 ||
            !MakeDomainName(joined, answer.Target))
        {
            Diagnose(std::string("an instance name out of bounds: ") + name);
            return;
        }
        browse.Callback(browse.Context, answer, event == AVAHI_BROWSER_NEW);
    }

    static void ResolveChanged(AvahiSServiceResolver*, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                               const char* name, const char*, const char*, const char*, const AvahiAddress* address,
                               uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags, void* userdata)
    {
        Resolve& resolve = *static_cast<Resolve*>(userdata);
        if (event != AVAHI_RESOLVER_FOUND)
        {
            // Its caller lets go of the instance, which a new announcement brings back.
            Diagnose(std::string("no answer resolving ") + (name ? name : "an instance"));
            resolve.Callback(resolve.Context, *resolve.Query, *resolve.Info, true);
            return;
        }
        ServiceInfo& info = *resolve.Info;
        if (address && address->proto == AVAHI_PROTO_INET)
        {
            info.Type = AddressType::IPv4;
            std::memcpy(info.Address, &address->data.ipv4.address, 4);
        }
        else
            info.Type = AddressType::None;
        info.Port = port;
        info.Txt = TxtBytes(txt);
        resolve.Callback(resolve.Context, *resolve.Query, info, false);
    }

    std::recursive_mutex mLock;
    std::unique_ptr<EventLoop> mLoop;
    AvahiServer* mServer = nullptr;
    bool mExitStarted = false;
    std::map<BrowseQuestion*, std::unique_ptr<Browse>> mBrowses;
    std::map<ResolveQuery*, std::unique_ptr<Resolve>> mResolves;
};
}

Engine& ProductionEngine()
{
    static AvahiEngine engine;
    return engine;
}
}
