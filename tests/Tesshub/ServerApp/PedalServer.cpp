/*
 * Runs a device's server inside the test process against a simulated pedal plugged into a child
 * host program. Start plugs the pedal, opens its control interface, records it in the registry as
 * attached, then runs the connection manager on a thread of its own; Stop clears that record and
 * waits for the manager's run to end. The Device getters read the pedal through the filter, not
 * the server, so tests can compare the two.
 */
#include "tests/Tesshub/ServerApp/PedalServer.h"

#include "Platform/Core/WinError.h"
#include "Tesshub/ServerApp/DeviceInstancePersistentStore.h"
#include "Tesshub/ServerApp/ServerProcess.h"
#include "Streaming/Interface/PrivatePropertySets.h"
#include "ZIZizuzorir/System/RegistryKey.h"
#include "tests/support/BuildPaths.h"

#include <chrono>

namespace TestSupport
{
namespace
{
namespace Dev = DevicePropertySet;
namespace Str = StreamingPropertySet;

bool SetInstanceValue(const VX::StringW& keyPath, const VX::StringW& name, const VX::Variant& value)
{
    VX::LRegistryKey key(VX::LRegistryKey::LocalMachine, keyPath, 0);
    return key.SetValue(name, value) == S_OK;
}

// The flag lives in a subkey of its own, while LastPath is a value of the instance key itself.
bool RecordAttached(const VX::StringW& keyPath, bool attached)
{
    VX::Variant flag;
    flag.SetBool(attached);
    return SetInstanceValue(keyPath + VX::StringW(u"\\Attached"), VX::StringW(), flag);
}

VX::StringW KeyPath()
{
    return LDeviceInstancePersistentStore::InstanceKeyPath(IdentifierFromIdString(PedalServer::kIdString));
}
}

const VX::StringW PedalServer::kIdString(u"DeviceID010203042B1A0000C4000000DECAFBAD00000000000000000000000000000001");

PedalServer::PedalServer() : mHost(BuiltFile("tolvar-devhost"), {"--stepped"}) {}

PedalServer::~PedalServer()
{
    Stop();
}

bool PedalServer::Start()
{
    if (mHost.FirstLine() != "ready")
        return false;
    mInstance = mHost.Plug("1a2b 00c4 PS1");
    if (mInstance.empty())
        return false;
    std::u16string interfacePath = ControlInterfacePath(mInstance);
    if (mFilter.Open(interfacePath) != ERROR_SUCCESS)
        return false;
    VX::Variant lastPath;
    lastPath.SetString(VX::StringW(interfacePath.c_str()).ToNarrow().GetString());
    if (!SetInstanceValue(KeyPath(), VX::StringW(u"LastPath"), lastPath) || !RecordAttached(KeyPath(), true))
        return false;
    mManager = new LConnectionManager(kIdString);
    try
    {
        mManager->SetEngine(CreateEngineInterface(IdentifierFromIdString(kIdString), mManager.Get()));
    }
    catch (const std::exception&)
    {
        return false;
    }
    // The async policy matters: a deferred task would never start, and the timed wait in Stop
    // would not report it ready.
    mListener = std::async(std::launch::async, [this] { return mManager->Run(); });
    return true;
}

int32_t PedalServer::Stop()
{
    // False before a successful Start and again once get() below has consumed the result, so the
    // destructor may follow an explicit Stop.
    if (!mListener.valid())
        return 0;
    RecordAttached(KeyPath(), false);
    // On a timeout the future and the manager are kept, so a later Stop waits again.
    if (mListener.wait_for(std::chrono::seconds(30)) != std::future_status::ready)
        return -1;
    int32_t result = mListener.get();
    // Only after Run has returned, since the listener thread uses the manager until then.
    mManager->Shutdown();
    mManager = nullptr;
    return result;
}

uint32_t PedalServer::DeviceBufferSize()
{
    ULONG frames = 0;
    mFilter.Get(Dev::Guid, Dev::BufferSize, &frames);
    return frames;
}

uint32_t PedalServer::DeviceSampleRate()
{
    ULONG rate = 0;
    mFilter.Get(Dev::Guid, Dev::SampleRate, &rate);
    return rate;
}

uint32_t PedalServer::DeviceClockSource()
{
    ClockSourceSelectData select{};
    mFilter.Get(Dev::Guid, Dev::ClockSourceSelect, &select);
    return select.Selected;
}

// Empty when the count can't be read; a rate whose own read fails is left out, so 4 rates with one
// failure give 3.
std::vector<uint32_t> PedalServer::DeviceRates()
{
    SampleRateInfoData info{};
    std::vector<uint32_t> rates;
    if (mFilter.Get(Dev::Guid, Dev::SampleRateInfo, &info) != ERROR_SUCCESS)
        return rates;
    for (ULONG i = 0; i < info.RateCount; ++i)
    {
        SampleRateItemData item{};
        if (mFilter.GetIndexed(Dev::Guid, Dev::SampleRateItem, i, &item, sizeof item) == ERROR_SUCCESS)
            rates.push_back(item.Rate);
    }
    return rates;
}

BufferSizeLimitsData PedalServer::DeviceBufferSizeLimits()
{
    BufferSizeLimitsData limits{};
    mFilter.Get(Str::Guid, Str::BufferSizeLimits, &limits);
    return limits;
}
}
