// The discovery client's lists and its core's event loop over a scripted engine: announcements,
// withdrawals and resolutions arrive on the core's event thread as network events would.
#include "Platform/Core/WaitClock.h"
#include "Tesslink/Common/NetworkDiscoveryClient.h"
#include "tests/Tesslink/Common/DiscoveryListing.h"
#include "tests/support/Mdns/FakeMdnsEngine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using DiscoveryTest::Filter;
using DiscoveryTest::Listed;
using DiscoveryTest::Text;
using DiscoveryTest::Txt;
using Platform::Mdns::AddressType;
using Tolvar::Test::FakeMdnsEngine;
using VX::DeviceIdentifier;
using VX::LNetworkDiscoveryClient;

// The capitals matter: FilterDecidesWhatIsListed expects the same digits in lower case to match
// nothing.
const char* const kProduct = "0102030405060708090A0B0C0D0E0F10";
const char* const kOtherProduct = "F0F0F0F0F0F0F0F0F0F0F0F0F0F0F0F0";
const char* const kPedal = "Pedal._kestrin-device._tcp.local.";
// Bytes in network order, which the client reports as one number with the first byte highest: 192,
// 0, 2, 2 becomes 0xC0000202.
const std::vector<uint8_t> kAddress = {192, 0, 2, 2};
constexpr uint16_t kPort = 4711;

// Builds the text record that answers a resolve. The product entry is what the client's filter is
// matched against, and the name entry is what GetName returns, independent of the instance name
// that was announced.
std::vector<uint8_t> DeviceTxt(const char* product, const char* name = "Pedal")
{
    return Txt({std::string("device-name=") + name, std::string("device-product-guid=") + product});
}

// The scripted engine is installed process-wide before a test creates its client, and clients are
// locals of the test body. They are therefore released before TearDown takes the engine away and
// before the member itself is destroyed.
class DiscoveryClientTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // With virtual time, a wait inside the client's event loop ends when the test advances the
        // clock, so FailedPollRestsThenSetsUpAgainAndEnds needs no real delay.
        Platform::UseVirtualTime();
        Platform::Mdns::SetProcessEngine(&mEngine);
    }
    void TearDown() override { Platform::Mdns::SetProcessEngine(nullptr); }

    VX::RCPtr<LNetworkDiscoveryClient> Create(const std::vector<const char*>& products = {kProduct})
    {
        return LNetworkDiscoveryClient::Create(Filter(products));
    }
    // Announces an instance and answers its resolve.
    void Discover(const char* instance, uint32_t interface, const std::vector<uint8_t>& txt,
                  AddressType type = AddressType::IPv4, const std::vector<uint8_t>& address = kAddress)
    {
        // The order matters: the announcement makes the client start the resolve that the next
        // line answers. A failed assertion here leaves this helper but not the calling test.
        ASSERT_TRUE(mEngine.Announce(instance, interface));
        ASSERT_TRUE(mEngine.Resolve(instance, interface, type, address, kPort, txt));
    }

    FakeMdnsEngine mEngine;
};

TEST_F(DiscoveryClientTest, ListsResolvedDevicesOfTheFilterWithAddressPortAndFields)
{
    auto client = Create();
    ASSERT_TRUE(client);
    Discover(kPedal, 1, DeviceTxt(kProduct));
    Discover("Other._kestrin-device._tcp.local.", 1, DeviceTxt(kOtherProduct, "Other"));

    const auto listed = Listed(*client);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].GetNetworkAddress(), 0xC0000202u);
    EXPECT_EQ(listed[0].GetNetworkPort(), kPort);
    EXPECT_EQ(Text(listed[0].GetName()), u"Pedal");
    EXPECT_EQ(listed[0].GetVendorId(), 0);
    // Both devices are resolved although one is listed, because the product identifier arrives
    // with the answer and the filter cannot decide earlier.
    EXPECT_EQ(mEngine.Counts().ResolvesStarted, 2);
    EXPECT_EQ(mEngine.RunningResolves(), 0u);

    // A withdrawal, spelt differently from the announcement: host and service names compare
    // without regard to case, so it must still remove the listed device.
    ASSERT_TRUE(mEngine.Announce("PEDAL._kestrin-device._tcp.local.", 1, false));
    EXPECT_TRUE(Listed(*client).empty());
}

TEST_F(DiscoveryClientTest, RepeatedAnnouncementsMakeOneDevicePerInterface)
{
    auto client = Create();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(mEngine.Announce(kPedal, 1));
    // The first announcement leaves a resolve running, and the two repeats must join it instead of
    // starting their own.
    EXPECT_EQ(mEngine.Counts().ResolvesStarted, 1);
    ASSERT_TRUE(mEngine.Resolve(kPedal, 1, AddressType::IPv4, kAddress, kPort, DeviceTxt(kProduct)));
    // A repeat after the answer must not start a resolve either, since the device is already known
    // on this interface.
    ASSERT_TRUE(mEngine.Announce(kPedal, 1));
    EXPECT_EQ(mEngine.Counts().ResolvesStarted, 1);

    Discover(kPedal, 2, DeviceTxt(kProduct));
    EXPECT_EQ(Listed(*client).size(), 2u);

    // Both listed copies have the same identifier, address and port: both resolve again.
    client->ResolveAgain(Listed(*client)[0]);
    EXPECT_TRUE(Listed(*client).empty());
    // One resolve for each of the two interfaces, then one more for each when asked again: 2 + 2 =
    // 4. The list stays empty until the new resolves are answered.
    EXPECT_EQ(mEngine.Counts().ResolvesStarted, 4);
    EXPECT_EQ(mEngine.RunningResolves(), 2u);
}

TEST_F(DiscoveryClientTest, IgnoresOtherRecordsAndIncompleteAnswers)
{
    auto client = Create();
    // With 33 as the last argument the announcement reaches the client but must not start a
    // resolve.
    ASSERT_TRUE(mEngine.Announce(kPedal, 1, true, 33));
    EXPECT_EQ(mEngine.Counts().ResolvesStarted, 0);

    ASSERT_TRUE(mEngine.Announce(kPedal, 1));
    // Four answers that each miss in one way: no address type, port 0, no text entries, and an
    // interface other than the one being resolved. None may list the device or end the resolve, so
    // one is still running afterwards.
    ASSERT_TRUE(mEngine.Resolve(kPedal, 1, AddressType::None, kAddress, kPort, DeviceTxt(kProduct)));
    ASSERT_TRUE(mEngine.Resolve(kPedal, 1, AddressType::IPv4, kAddress, 0, DeviceTxt(kProduct)));
    ASSERT_TRUE(mEngine.Resolve(kPedal, 1, AddressType::IPv4, kAddress, kPort, {}));
    ASSERT_TRUE(mEngine.Resolve(kPedal, 2, AddressType::IPv4, kAddress, kPort, DeviceTxt(kProduct)));
    EXPECT_EQ(mEngine.RunningResolves(), 1u);
    EXPECT_TRUE(Listed(*client).empty());
}

TEST_F(DiscoveryClientTest, FilterDecidesWhatIsListed)
{
    struct Case
    {
        std::vector<const char*> Filter;
        AddressType Type;
        size_t Listed;
    };
    // An empty filter lists nothing rather than everything, and a product may stand anywhere in
    // the filter, as the third case has it second.
    const Case cases[] = {
        {{}, AddressType::IPv4, 0},
        {{"0102030405060708090a0b0c0d0e0f10"}, AddressType::IPv4, 0},
        {{kOtherProduct, kProduct}, AddressType::IPv4, 1},
        {{kProduct}, AddressType::IPv6, 0},
        // Nothing of an IPv6 answer is kept: no address, and so no device to reach.
        {{"00000000000000000000000000000000"}, AddressType::IPv6, 0},
    };
    for (const Case& c : cases)
    {
        // A new client for each case, released at the end of the pass, so the same instance name
        // starts from an empty list every time.
        auto client = Create(c.Filter);
        Discover(kPedal, 1, DeviceTxt(kProduct), c.Type, std::vector<uint8_t>(16, 0xFE));
        EXPECT_EQ(Listed(*client).size(), c.Listed);
    }
}

TEST_F(DiscoveryClientTest, UpdatesTheFirstListedDeviceOfThatIdentifier)
{
    auto client = Create();
    Discover(kPedal, 1, DeviceTxt(kProduct));
    DeviceIdentifier unknown;
    unknown.SetProductGUID(VX::StringW(u"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF"));
    unknown.SetName(u"Unknown");
    // An identifier that is not listed is refused and must not be added or overwrite the entry
    // that is there.
    EXPECT_FALSE(client->UpdateDiscoveredDevice(unknown));
    EXPECT_EQ(Text(Listed(*client)[0].GetName()), u"Pedal");

    DeviceIdentifier renamed = Listed(*client)[0];
    renamed.SetName(u"Renamed");
    // Name and port now both differ from the listed entry, so the match has to come from the
    // identifier, and both new values must be taken over.
    renamed.SetNetworkPort(9);
    EXPECT_TRUE(client->UpdateDiscoveredDevice(renamed));
    EXPECT_EQ(Text(Listed(*client)[0].GetName()), u"Renamed");
    EXPECT_EQ(Listed(*client)[0].GetNetworkPort(), 9u);
}

TEST_F(DiscoveryClientTest, GoesWithResolutionsPending)
{
    {
        auto client = Create();
        ASSERT_TRUE(mEngine.Announce(kPedal, 1));
        ASSERT_TRUE(mEngine.Announce("Second._kestrin-device._tcp.local.", 1));
        // A resolve the engine refused leaves its device pending too.
        mEngine.SetFailures({.Resolve = true});
        ASSERT_TRUE(mEngine.Announce("Third._kestrin-device._tcp.local.", 1));
    }
    // Read after the client has gone out of scope: its release must complete the shutdown, with
    // three devices still unresolved, before it returns.
    const auto counts = mEngine.Counts();
    EXPECT_EQ(counts.BrowsesStopped, 1);
    EXPECT_EQ(counts.ExitsStarted, 1);
    EXPECT_EQ(counts.FinalExits, 1);
}

TEST_F(DiscoveryClientTest, RefusedBrowseGivesNoClient)
{
    mEngine.SetFailures({.Browse = true});
    EXPECT_FALSE(Create());
    const auto counts = mEngine.Counts();
    EXPECT_EQ(counts.Inits, 1);
    // The engine was initialised before the browse was refused, so it must be shut down even
    // though the caller receives no client to release.
    EXPECT_EQ(counts.FinalExits, 1);
}

TEST_F(DiscoveryClientTest, FailedInitStartsNoEventThreadAndStillExits)
{
    mEngine.SetFailures({.Init = true});
    {
        auto client = Create();
        // Unlike a refused browse, a failed initialisation still yields a client. Its loop never
        // polls and no orderly exit is started, but the final exit runs once.
        ASSERT_TRUE(client);
    }
    const auto counts = mEngine.Counts();
    EXPECT_EQ(counts.InterfaceSetups, 1);
    EXPECT_EQ(counts.DnsSetups, 1);
    EXPECT_EQ(counts.Polls, 0);
    EXPECT_EQ(counts.ExitsStarted, 0);
    EXPECT_EQ(counts.FinalExits, 1);
}

TEST_F(DiscoveryClientTest, FailedPollRestsThenSetsUpAgainAndEnds)
{
    mEngine.SetFailures({.Poll = true});
    auto client = Create();
    // Waits until the event thread is resting after its failed poll. Advancing the clock earlier
    // could pass before the thread had begun to wait.
    Platform::WaitForVirtualTimeWaiters(1);
    EXPECT_EQ(mEngine.Counts().InterfaceSetups, 1);
    Platform::AdvanceVirtualTime(3000);
    client = nullptr;
    const auto counts = mEngine.Counts();
    // The rest ends in a second setup of interfaces and DNS, 1 + 1 = 2, and then the loop ends
    // without polling again.
    EXPECT_EQ(counts.Polls, 1);
    EXPECT_EQ(counts.InterfaceSetups, 2);
    EXPECT_EQ(counts.DnsSetups, 2);
    EXPECT_EQ(counts.FinalExits, 1);
}

// The poll waits for the engine's next due work, between 1 ms and 2 s; a second of late turns
// reports the scheduling error.
TEST_F(DiscoveryClientTest, PollWaitsForTheNextDueWork)
{
    auto client = Create();
    // Pairs of due interval and expected wait: 5000 is cut to 2000, while 0 and -7, already due or
    // late, are raised to 1 so that the loop never polls without waiting.
    const std::pair<int64_t, int32_t> cases[] = {{500, 500}, {1, 1}, {5000, 2000}, {3000000, 2000}, {0, 1}, {-7, 1}};
    for (const auto& [interval, milliseconds] : cases)
    {
        mEngine.SetNextDue(interval);
        // This empty turn takes the loop round once after the interval has changed, so the last
        // wait read in the next turn was worked out from the new value.
        ASSERT_TRUE(mEngine.RunOnEngine([] {}));
        int32_t waited = 0;
        ASSERT_TRUE(mEngine.RunOnEngine([&] { waited = mEngine.PollWaits().back(); }));
        EXPECT_EQ(waited, milliseconds) << interval;
    }
    // Work stays overdue for as many turns as a second has ticks, and the error is expected once
    // for the whole run, not once per late turn.
    mEngine.SetNextDue(-1);
    for (int turn = 0; turn < Platform::Mdns::kTicksPerSecond; ++turn)
        ASSERT_TRUE(mEngine.RunOnEngine([] {}));
    EXPECT_EQ(mEngine.Counts().SchedulingErrors, 1);
}
}
