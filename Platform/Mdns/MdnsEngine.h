#pragma once
// The multicast-DNS engine that the discovery client drives: browse for the instances of a
// service type, resolve one instance to an address, a port and its TXT bytes, and the engine's
// own time, work and shutdown. One engine serves the whole process.
//
// Threads: the engine holds its own lock inside every call and while it runs a callback, so
// callbacks may take the caller's locks (engine lock first) but must not call back into
// Execute or Poll.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Mdns
{
// Engine time, in ticks; the engine counts kTicksPerSecond of them each second.
using Ticks = int64_t;
constexpr int32_t kTicksPerSecond = 1000;

// The DNS record type of a browse answer that names a service instance.
constexpr uint16_t kRecordTypePtr = 12;

// 0 stands for every interface the engine uses.
using InterfaceId = uint32_t;
constexpr InterfaceId kAnyInterface = 0;

// A domain name in its dotted text form, ending with a dot ("_x._tcp.local."). Labels keep
// their case; comparisons ignore ASCII case, as DNS does. Inside a label a backslash keeps the
// byte after it (a dot or a backslash) or writes one as three decimal digits ("\032" for a
// space), as the engines write instance names.
struct DomainName
{
    std::string Dotted;
};

// False, leaving `name` as it was, for an empty text, an empty label, a label over 63 bytes or
// a name over 255 bytes (an escape counting as the one byte it stands for), or an escape cut
// short or past a byte. A missing final dot is added.
bool MakeDomainName(std::string_view dotted, DomainName& name);
bool SameDomainName(const DomainName& a, const DomainName& b);

// One answer to a browse: the instance named by a PTR record, and where it was heard.
struct BrowseAnswer
{
    uint16_t RecordType = 0;
    DomainName Target;
    InterfaceId Interface = 0;
};

enum class AddressType : uint8_t
{
    None = 0,
    IPv4 = 4,
    IPv6 = 6,
};

// What a resolve is asked for (Name, Interface) and what the engine fills in as answers arrive.
struct ServiceInfo
{
    DomainName Name;
    InterfaceId Interface = 0;
    AddressType Type = AddressType::None;
    uint8_t Address[16] = {}; // network byte order; 4 bytes for IPv4
    uint16_t Port = 0;        // host byte order
    std::vector<uint8_t> Txt; // the raw TXT record: length-prefixed strings
};

// The caller's records of a running browse or resolve, owned by the caller and handed to the
// engine for as long as the browse or resolve runs. Engine is the engine's own, null when idle.
struct BrowseQuestion
{
    void* Engine = nullptr;
};
struct ResolveQuery
{
    void* Engine = nullptr;
};

using BrowseCallback = void (*)(void* context, const BrowseAnswer& answer, bool add);
// Called again whenever the answers change; `info` is the record given to StartResolve.
// `failed`: the engine gave up on the instance (no answer came in time, or the engine cannot
// go on with it); nothing more comes of that resolve, which the caller still stops.
using ResolveCallback = void (*)(void* context, ResolveQuery& query, ServiceInfo& info, bool failed);

class Engine
{
public:
    virtual ~Engine() = default;

    // 0, or an error; the record cache holds up to cacheEntities records.
    virtual int Init(size_t cacheEntities) = 0;
    // Runs the work that is due; the time of the next due work.
    virtual Ticks Execute() = 0;
    virtual Ticks TimeNow() = 0;
    // Waits for network events up to milliseconds and handles them; 0, or an error when the
    // engine can no longer watch its sockets.
    virtual int Poll(int32_t milliseconds) = 0;

    // 0, or an error; the callback runs for every add and remove until StopBrowse.
    virtual int StartBrowse(BrowseQuestion& question, const DomainName& type, const DomainName& domain,
                            InterfaceId interface, BrowseCallback callback, void* context) = 0;
    // Safe on a question that is not browsing.
    virtual void StopBrowse(BrowseQuestion& question) = 0;
    // 0, or an error; resolves info.Name on info.Interface until StopResolve.
    virtual int StartResolve(ResolveQuery& query, ServiceInfo& info, ResolveCallback callback, void* context) = 0;
    // Safe on a query that is not resolving.
    virtual void StopResolve(ResolveQuery& query) = 0;

    // Starts the engine's shutdown: it says goodbye for what it announced and ends its work.
    virtual void StartExit() = 0;
    virtual bool ExitStarted() = 0;
    // The time by which the shutdown's goodbyes are out, and whether any record is still to go.
    virtual Ticks ShutdownTime() = 0;
    virtual bool HasResourceRecords() = 0;
    // Frees what Init made; the engine can be initialised again afterwards.
    virtual void FinalExit() = 0;

    // Takes up the machine's interfaces (again) and the unicast DNS configuration.
    virtual void SetupInterfaceList() = 0;
    virtual void SetupDnsConfig() = 0;
    // Reports that due work has run late for a second on end.
    virtual void ShowTaskSchedulingError() = 0;
};
}

namespace Platform::Mdns
{
// The process's engine: the one installed, else the production engine.
Engine& ProcessEngine();
// Installs an engine for the process (a test's fake); null brings back the production engine.
// Only while no engine call runs.
void SetProcessEngine(Engine* engine);
}
