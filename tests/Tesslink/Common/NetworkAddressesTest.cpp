/*
 * Checks the address and MAC queries against real network links. Each test gets its own network
 * namespace, adds the links, addresses and routes it needs with ip commands, then compares what
 * the socket class reports. The two linked adapters have fixed indexes and MACs, so the expected
 * order and values are known.
 */
#include "Tesslink/Common/NetworkSocket.h"
#include "tests/support/Net/NetworkTestKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using TestSupport::Ip;

namespace
{
// These must match the MAC texts given to MakeLinks.
const NetworkMACAddress Tv0Mac{0x02, 0, 0, 0, 0, 0xA0};
const NetworkMACAddress Tv1Mac{0x02, 0, 0, 0, 0, 0xA1};

// tv0 (index 20, 10.9.0.1 and 10.9.1.1) and tv1 (index 21, 10.9.0.2), joined to each other.
void MakeLinks()
{
    ASSERT_TRUE(TestSupport::AddLinkPair({"tv0", 20, "02:00:00:00:00:a0"}, {"tv1", 21, "02:00:00:00:00:a1"}));
    ASSERT_TRUE(Ip("addr add 10.9.0.1/24 dev tv0") && Ip("addr add 10.9.1.1/24 dev tv0") &&
                Ip("addr add 10.9.0.2/24 dev tv1"));
}

// Each case changes the network, or expects it bare.
class NetworkAddresses : public testing::Test
{
    // A new fixture object is made for each test, so links and routes do not carry over from one
    // to the next.
    TestSupport::CaseNetworkNamespace mNetwork;
};

std::vector<uint32_t> Items(const VX::Array<uint32_t>& array)
{
    return {array.GetData(), array.GetData() + array.GetCount()};
}

std::vector<NetworkMACAddress> Items(const VX::Array<NetworkMACAddress>& array)
{
    return {array.GetData(), array.GetData() + array.GetCount()};
}

TEST_F(NetworkAddresses, LocalAddressesAdapterByAdapter)
{
    MakeLinks();
    VX::Array<uint32_t> addresses;
    ASSERT_EQ(LNetworkSocket::GetLocalAddresses(addresses), 0);
    EXPECT_EQ(Items(addresses), (std::vector<uint32_t>{0x7F000001, 0x0A090001, 0x0A090101, 0x0A090002}));
}

TEST_F(NetworkAddresses, NoAdapterUpListsNothing)
{
    ASSERT_TRUE(Ip("link set lo down"));
    VX::Array<uint32_t> addresses;
    // A leftover entry, to show that the list is emptied even when there is nothing to put in it.
    addresses.Add(1);
    EXPECT_EQ(LNetworkSocket::GetLocalAddresses(addresses), 0);
    EXPECT_EQ(addresses.GetCount(), 0u);
}

TEST_F(NetworkAddresses, PrimaryMACIsTheDefaultRoutesAdapter)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> routes;
        NetworkMACAddress expected;
    };
    // The preferred adapter is added second in the metric case, so route order alone would give
    // the wrong answer. The equal-metric case uses append because a plain add of a second default
    // route with the same metric is refused. The loopback case must stay last: its route is not
    // removed with the links.
    const Case cases[] = {
        {"the smaller metric", {"route add default dev tv1 metric 100", "route add default dev tv0 metric 50"}, Tv0Mac},
        {"equal metrics: the first",
         {"route add default dev tv1 metric 50", "route append default dev tv0 metric 50"},
         Tv1Mac},
        // Without a default route: the first of the machine's addresses, tv0's.
        {"no default route", {}, Tv0Mac},
        // An adapter without a hardware address has none to give.
        {"a default route over loopback", {"route add default dev lo metric 10"}, Tv0Mac},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeLinks();
        for (const std::string& route : c.routes)
            ASSERT_TRUE(Ip(route));
        NetworkMACAddress mac{};
        EXPECT_EQ(LNetworkSocket::GetPrimaryMACAddress(mac), 0);
        EXPECT_EQ(mac, c.expected);
        // Deleting one end of the pair removes the other too, along with their addresses and
        // routes, so the next case can make them afresh.
        ASSERT_TRUE(Ip("link del tv0"));
    }
}

TEST_F(NetworkAddresses, OnlyLoopbackHasNoMAC)
{
    NetworkMACAddress mac;
    // Filled with 0xFF so that the comparison with zeros proves the failing call clears the
    // result.
    mac.fill(0xFF);
    EXPECT_EQ(LNetworkSocket::GetFirstMACAddress(mac), NETWORK_SOCKET_NOT_SET_CORRECTLY);
    EXPECT_EQ(mac, NetworkMACAddress{});
    mac.fill(0xFF);
    EXPECT_EQ(LNetworkSocket::GetPrimaryMACAddress(mac), NETWORK_SOCKET_NOT_SET_CORRECTLY);
    EXPECT_EQ(mac, NetworkMACAddress{});
    VX::Array<NetworkMACAddress> macs;
    // Unlike the two single lookups, the list call counts finding nothing as success.
    EXPECT_EQ(LNetworkSocket::GetLocalMACAddresses(macs), 0);
    EXPECT_EQ(macs.GetCount(), 0u);
}

// An address without a MAC (one on loopback) comes first; the addresses after it still get
// theirs.
TEST_F(NetworkAddresses, AMissDoesNotStopTheMACsAfterIt)
{
    MakeLinks();
    ASSERT_TRUE(Ip("addr add 10.5.0.1/32 dev lo"));
    VX::Array<NetworkMACAddress> macs;
    ASSERT_EQ(LNetworkSocket::GetLocalMACAddresses(macs), 0);
    // One entry per address, not per adapter: tv0 has two addresses and appears twice, while the
    // loopback addresses add nothing.
    EXPECT_EQ(Items(macs), (std::vector<NetworkMACAddress>{Tv0Mac, Tv0Mac, Tv1Mac}));
    NetworkMACAddress first{};
    EXPECT_EQ(LNetworkSocket::GetFirstMACAddress(first), 0);
    EXPECT_EQ(first, Tv0Mac);
}
}
