// Until the production engine over the system's multicast-DNS library is in place, the
// process's default engine refuses to start: discovery then finds nothing and says so through
// its failed initialisation.
#include "Platform/Mdns/MdnsEngine.h"

namespace Platform::Mdns
{
namespace
{
constexpr int kUnavailable = -1;

class UnavailableEngine final : public Engine
{
public:
    int Init(size_t) override { return kUnavailable; }
    Ticks Execute() override { return 0; }
    Ticks TimeNow() override { return 0; }
    int Poll(int32_t) override { return kUnavailable; }
    int StartBrowse(BrowseQuestion&, const DomainName&, const DomainName&, InterfaceId, BrowseCallback, void*) override
    {
        return kUnavailable;
    }
    void StopBrowse(BrowseQuestion&) override {}
    int StartResolve(ResolveQuery&, ServiceInfo&, ResolveCallback, void*) override { return kUnavailable; }
    void StopResolve(ResolveQuery&) override {}
    void StartExit() override {}
    bool ExitStarted() override { return true; }
    Ticks ShutdownTime() override { return 0; }
    bool HasResourceRecords() override { return false; }
    void FinalExit() override {}
    void SetupInterfaceList() override {}
    void SetupDnsConfig() override {}
    void ShowTaskSchedulingError() override {}
};
}

Engine& ProductionEngine()
{
    static UnavailableEngine engine;
    return engine;
}
}
