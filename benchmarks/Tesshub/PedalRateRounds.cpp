/*
 * Plugs a simulated pedal and times changes of its sample rate, once through the server and once
 * on the driver directly. Both loops start from the rate the device reports and flip it each
 * round, so that every round asks for a real change. The clock runs from just before the set until
 * a second client has the new rate. One failed round discards all the times, so an empty result
 * means failure.
 */
#include "PedalRateRounds.h"

#include "Platform/Core/WinError.h"
#include "Streaming/Interface/PrivatePropertySets.h"
#include "Tesswatch/Common/InstanceRecords.h"
#include "tests/support/Ks/KsFilterClient.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <thread>

namespace
{
using Clock = std::chrono::steady_clock;
namespace Dev = DevicePropertySet;

constexpr int32_t kSampleRateList = 5;   // [current index, sole index, rates in Hz...]
constexpr int32_t kConnectionState = -2; // whether the server has the device open
constexpr double kRates[] = {44100.0, 48000.0};
constexpr DWORD kSignalLimitMs = 15000; // a bound for a loaded machine, not a pace
// A freshly plugged pedal answers slowly for about its first second (the driver's rate rounds
// took five to eight times as long then): the rounds start after it.
constexpr auto kSettleTime = std::chrono::seconds(2);

// Exact comparison works because both rates are whole numbers a double holds exactly; a rate other
// than 44100 leads to 44100.
double OtherRate(double hz)
{
    return hz == kRates[0] ? kRates[1] : kRates[0];
}

double SinceNs(Clock::time_point start)
{
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// The current rate of a rate list the server reports; nothing when `values` holds none.
std::optional<double> CurrentRate(const TestSupport::Values& values)
{
    std::optional<VX::Variant> list = TestSupport::ValueOf(values, kSampleRateList);
    VX::Variant index, rate;
    // The rates start at element 2, so a current index of 1 reads element 3.
    if (!list || list->GetArrayElement(0, index) != 0 ||
        list->GetArrayElement(2 + static_cast<uint32_t>(index.GetInt32()), rate) != 0)
        return std::nullopt;
    return rate.GetDouble();
}
}

PluggedPedal::PluggedPedal(const std::string& deviceHost) : mHost(deviceHost, {})
{
    // When the host is not ready or gives no instance, mIdString stays empty, which is how callers
    // and the destructor see the failure.
    const std::string instance = mHost.FirstLine() == "ready" ? mHost.Plug("1a2b 00c4 SP1") : "";
    if (instance.empty())
        return;
    mControlPath = TestSupport::ControlInterfacePath(instance);
    mIdString = InstanceRecords::RecordArrival(VX::StringW(mControlPath.c_str())).IdString;
    std::this_thread::sleep_for(kSettleTime);
}

// The body runs before the members are destroyed, so the removal is recorded while mHost still
// exists.
PluggedPedal::~PluggedPedal()
{
    if (!mIdString.IsEmpty())
        InstanceRecords::RecordRemoval(VX::StringW(mControlPath.c_str()));
}

bool PluggedPedal::RecordRemoval(TestSupport::PipeTestClient& told)
{
    InstanceRecords::RecordRemoval(VX::StringW(mControlPath.c_str()));
    return told
        .WaitForNotification([](const TestSupport::Values& values) {
            // Notifications without the connection state, or with it still true, are passed over.
            std::optional<VX::Variant> attached = TestSupport::ValueOf(values, kConnectionState);
            return attached && !attached->GetBool();
        })
        .has_value();
}

// Expects rounds to be at least 1, since zero would give the same empty result as a failure.
std::vector<double> ServerRateRounds(const std::function<bool(double)>& setRate, TestSupport::PipeTestClient& other,
                                     int rounds)
{
    std::optional<TestSupport::Values> answer = other.Get(kSampleRate);
    std::optional<VX::Variant> current = answer ? TestSupport::ValueOf(*answer, kSampleRate) : std::nullopt;
    if (!current || current->GetType() != VX::VariantType::Double)
    {
        std::fprintf(stderr, "the server did not answer the sample rate\n");
        return {};
    }
    double hz = current->GetDouble();
    std::vector<double> ns;
    ns.reserve(rounds);
    for (int i = 0; i < rounds; ++i)
    {
        hz = OtherRate(hz);
        const auto start = Clock::now();
        // CurrentRate gives nothing for a notification without a rate list, which never equals hz,
        // so the wait goes on past unrelated ones.
        if (!setRate(hz) ||
            !other.WaitForNotification([hz](const TestSupport::Values& values) { return CurrentRate(values) == hz; }))
        {
            std::fprintf(stderr, "the rate %.0f did not come back from the device through the server\n", hz);
            return {};
        }
        ns.push_back(SinceNs(start));
    }
    return ns;
}

std::vector<double> DriverRateRounds(const std::u16string& controlPath, int rounds)
{
    TestSupport::KsFilterClient setter, told;
    if (setter.Open(controlPath) != ERROR_SUCCESS || told.Open(controlPath) != ERROR_SUCCESS)
    {
        std::fprintf(stderr, "the control filter did not open\n");
        return {};
    }
    // The event is enabled on told, not on setter, so the signal measured is the one another
    // client of the driver gets.
    TestSupport::KsEnabledEvent changed(told, Dev::Guid, Dev::ChangedEvent);
    ULONG rate = 0;
    if (changed.Error() != ERROR_SUCCESS || told.Get(Dev::Guid, Dev::SampleRate, &rate) != ERROR_SUCCESS)
    {
        std::fprintf(stderr, "the driver did not report its changes\n");
        return {};
    }
    std::vector<double> ns;
    ns.reserve(rounds);
    for (int i = 0; i < rounds; ++i)
    {
        // rate holds what the last Get read, at first the device's starting rate and then the one
        // set in the round before.
        const ULONG wanted = static_cast<ULONG>(OtherRate(rate));
        // A signal left over would end the wait below at once, and the Get might then still read
        // the old rate and fail the round. Draining comes before the clock starts, so it is not
        // timed.
        while (changed.Signalled()) // a change of the round before, raised more than once
        {
        }
        const auto start = Clock::now();
        // The order matters: set, wait for the signal, then read back through told. The read is
        // part of the measured time, and a value other than wanted fails the round.
        if (setter.Set(Dev::Guid, Dev::SampleRate, wanted) != ERROR_SUCCESS || !changed.Signalled(kSignalLimitMs) ||
            told.Get(Dev::Guid, Dev::SampleRate, &rate) != ERROR_SUCCESS || rate != wanted)
        {
            std::fprintf(stderr, "the driver did not take the rate %lu\n", static_cast<unsigned long>(wanted));
            return {};
        }
        ns.push_back(SinceNs(start));
    }
    return ns;
}
