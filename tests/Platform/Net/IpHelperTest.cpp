/*
 * Checks GetAdaptersAddresses, GetIpForwardTable and SendARP against a network that the cases
 * build themselves with ip commands. The fixture holds a network namespace, MakeLinks adds a pair
 * of links where a case needs them, and two read helpers turn the raw buffers into values that can
 * be compared. Both helpers ask for the size first and then fill a buffer of that size. The
 * network has to be changed before a read, because what was read is a copy and does not follow
 * later changes.
 */
#include "Platform/Net/IpHlpApi.h"
#include "Platform/Net/Winsock2.h"
#include "tests/support/Net/NetworkTestKit.h"

#include <gtest/gtest.h>

#include <vector>

using TestSupport::Ip;

namespace
{
// tv0 (index 20) with 10.9.0.1 and 10.9.1.1, tv1 (index 21) with 10.9.0.2: a pair of links
// joined to each other, with MAC addresses of their own.
void MakeLinks()
{
    // A failed ASSERT leaves only this function, which must return void for it; the calling case
    // still runs on.
    ASSERT_TRUE(TestSupport::AddLinkPair({"tv0", 20, "02:00:00:00:00:a0"}, {"tv1", 21, "02:00:00:00:00:a1"}));
    ASSERT_TRUE(Ip("addr add 10.9.0.1/24 dev tv0") && Ip("addr add 10.9.1.1/24 dev tv0") &&
                Ip("addr add 10.9.0.2/24 dev tv1"));
}

// Each case changes the network, or expects it bare.
class IpHelper : public testing::Test
{
    // GoogleTest builds a new fixture object for each case, so a case gets a namespace object of
    // its own.
    TestSupport::CaseNetworkNamespace mNetwork;
};

// The API holds addresses in network byte order, while the cases write them as plain numbers:
// 0x0A090001 is 10.9.0.1.
IPAddr Address(uint32_t hostOrder)
{
    return htonl(hostOrder);
}

// Holds copies rather than pointers into the API's buffer, so a list outlives that buffer and
// compares by value.
struct Adapter
{
    DWORD index;
    std::string name;
    std::vector<BYTE> mac;
    std::vector<uint32_t> addresses; // host order
    bool operator==(const Adapter&) const = default;
};

// GoogleTest prints adapters with this when a comparison fails. The cast to int shows a byte as a
// number instead of a character, and std::dec undoes std::hex, which would otherwise stay set on
// the stream.
std::ostream& operator<<(std::ostream& out, const Adapter& adapter)
{
    out << adapter.index << " " << adapter.name << " mac";
    for (BYTE b : adapter.mac)
        out << " " << int(b);
    out << " addresses";
    for (uint32_t a : adapter.addresses)
        out << " " << std::hex << a << std::dec;
    return out;
}

std::vector<Adapter> ReadAdapters()
{
    // With no buffer and a size of 0 the call must fail, but it leaves the needed size here for
    // the second call.
    ULONG size = 0;
    EXPECT_EQ(GetAdaptersAddresses(AF_INET, 0, nullptr, nullptr, &size), ERROR_BUFFER_OVERFLOW);
    std::vector<uint8_t> buffer(size);
    auto* first = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data());
    EXPECT_EQ(GetAdaptersAddresses(AF_INET, 0, nullptr, first, &size), NO_ERROR);
    std::vector<Adapter> adapters;
    for (const IP_ADAPTER_ADDRESSES* adapter = first; adapter; adapter = adapter->Next)
    {
        // The two pointers are taken as a range, so a PhysicalAddressLength of 0, as expected for
        // lo, gives an empty mac.
        Adapter read{adapter->IfIndex,
                     adapter->AdapterName,
                     {adapter->PhysicalAddress, adapter->PhysicalAddress + adapter->PhysicalAddressLength},
                     {}};
        for (auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next)
            read.addresses.push_back(
                ntohl(reinterpret_cast<sockaddr_in*>(unicast->Address.lpSockaddr)->sin_addr.s_addr));
        adapters.push_back(read);
    }
    return adapters;
}

std::vector<MIB_IPFORWARDROW> ReadRoutes()
{
    ULONG size = 0;
    EXPECT_EQ(GetIpForwardTable(nullptr, &size, FALSE), ERROR_INSUFFICIENT_BUFFER);
    std::vector<uint8_t> buffer(size);
    auto* table = reinterpret_cast<MIB_IPFORWARDTABLE*>(buffer.data());
    EXPECT_EQ(GetIpForwardTable(table, &size, FALSE), NO_ERROR);
    // The rows lie one after another, and this copies dwNumEntries of them before the buffer is
    // freed.
    return {table->table, table->table + table->dwNumEntries};
}

TEST_F(IpHelper, AdaptersThatAreUpWithTheirAddressesInOrder)
{
    MakeLinks();
    Ip("link add tv2 index 22 type veth peer name tv3 index 23"); // up, but without an address
    std::vector<Adapter> expected{
        {1, "lo", {}, {0x7F000001}},
        {20, "tv0", {2, 0, 0, 0, 0, 0xA0}, {0x0A090001, 0x0A090101}},
        {21, "tv1", {2, 0, 0, 0, 0, 0xA1}, {0x0A090002}},
    };
    EXPECT_EQ(ReadAdapters(), expected);

    ASSERT_TRUE(Ip("link set tv0 down"));
    // Entry 1 is tv0. The other end, tv1, stays expected: a link whose peer went down is still up
    // itself.
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(ReadAdapters(), expected);
}

TEST_F(IpHelper, AdapterListArgumentsAndATooSmallBuffer)
{
    ULONG size = 0;
    EXPECT_EQ(GetAdaptersAddresses(AF_INET6, 0, nullptr, nullptr, &size), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(GetAdaptersAddresses(AF_INET, 0, nullptr, nullptr, nullptr), ERROR_INVALID_PARAMETER);
    ASSERT_EQ(GetAdaptersAddresses(AF_INET, 0, nullptr, nullptr, &size), ERROR_BUFFER_OVERFLOW);
    std::vector<uint8_t> buffer(size, 0xEE);
    // One byte short is the closest a buffer can come; the call must put the full size back into
    // this variable.
    ULONG small = size - 1;
    EXPECT_EQ(GetAdaptersAddresses(AF_INET, 0, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &small),
              ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(small, size);
    EXPECT_EQ(buffer, std::vector<uint8_t>(size, 0xEE)) << "nothing is written into too small a buffer";
}

TEST_F(IpHelper, NoAdapterUpIsNoData)
{
    // A bare namespace has only lo, so nothing is left to list. Even a question for the size then
    // answers "no data" instead of an overflow.
    ASSERT_TRUE(Ip("link set lo down"));
    ULONG size = 0;
    EXPECT_EQ(GetAdaptersAddresses(AF_INET, 0, nullptr, nullptr, &size), ERROR_NO_DATA);
}

TEST_F(IpHelper, RouteTableRows)
{
    MakeLinks();
    ASSERT_TRUE(Ip("route add default dev tv1 metric 100") && Ip("route add default via 10.9.0.9 dev tv0 metric 50"));
    std::vector<MIB_IPFORWARDROW> rows = ReadRoutes();
    // Link and metric are needed besides the destination, since two rows share destination 0. The
    // answer points into rows, which must stay unchanged while it is used.
    auto find = [&](uint32_t destination, DWORD interfaceIndex, DWORD metric) -> const MIB_IPFORWARDROW* {
        for (const auto& row : rows)
            if (row.dwForwardDest == Address(destination) && row.dwForwardIfIndex == interfaceIndex &&
                row.dwForwardMetric1 == metric)
                return &row;
        return nullptr;
    };
    const MIB_IPFORWARDROW* gateway = find(0, 20, 50);
    ASSERT_NE(gateway, nullptr);
    EXPECT_EQ(gateway->dwForwardNextHop, Address(0x0A090009));
    EXPECT_EQ(gateway->dwForwardMask, 0u);
    // In the IP helper's numbering 4 is a route through a next hop, and 3, expected below, one
    // that reaches its destination directly.
    EXPECT_EQ(gateway->dwForwardType, 4u);
    const MIB_IPFORWARDROW* direct = find(0, 21, 100);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(direct->dwForwardType, 3u);
    const MIB_IPFORWARDROW* subnet = find(0x0A090100, 20, 0);
    ASSERT_NE(subnet, nullptr);
    EXPECT_EQ(subnet->dwForwardMask, Address(0xFFFFFF00));
    EXPECT_EQ(rows.size(), 5u) << "two default routes and three subnets";

    ULONG size = 0;
    ASSERT_EQ(GetIpForwardTable(nullptr, &size, TRUE), ERROR_INSUFFICIENT_BUFFER);
    std::vector<uint8_t> buffer(size);
    auto* table = reinterpret_cast<MIB_IPFORWARDTABLE*>(buffer.data());
    ASSERT_EQ(GetIpForwardTable(table, &size, TRUE), NO_ERROR);
    for (DWORD i = 1; i < table->dwNumEntries; ++i)
        EXPECT_LE(ntohl(table->table[i - 1].dwForwardDest), ntohl(table->table[i].dwForwardDest));
}

TEST_F(IpHelper, AnEmptyRouteTableIsNoData)
{
    // The links are not made here, so the namespace has no routes to report.
    ULONG size = 0;
    EXPECT_EQ(GetIpForwardTable(nullptr, &size, FALSE), ERROR_NO_DATA);
    EXPECT_EQ(GetIpForwardTable(nullptr, nullptr, FALSE), ERROR_INVALID_PARAMETER);
}

TEST_F(IpHelper, ArpAnswersLocalLinksAndTheNeighbourTable)
{
    MakeLinks();
    ASSERT_TRUE(Ip("neigh add 10.9.0.7 lladdr 02:00:00:00:00:b7 dev tv0 nud permanent") &&
                Ip("addr add 10.5.0.1/32 dev lo"));
    struct Case
    {
        uint32_t address;
        DWORD result;
        std::vector<BYTE> mac;
    };
    for (const Case& c : {
             Case{0x0A090101, NO_ERROR, {2, 0, 0, 0, 0, 0xA0}}, Case{0x0A090002, NO_ERROR, {2, 0, 0, 0, 0, 0xA1}},
             Case{0x0A090007, NO_ERROR, {2, 0, 0, 0, 0, 0xB7}},
             Case{0x0A090008, ERROR_BAD_NET_NAME, {}}, // nobody known there
             Case{0x0A050001, ERROR_BAD_NET_NAME, {}}, // loopback has no hardware address
         })
    {
        BYTE mac[8] = {};
        // Goes in as 8, more than a MAC address needs, and must come back as 6, or as 0 on
        // failure, for the comparison below to hold.
        ULONG length = sizeof mac;
        EXPECT_EQ(SendARP(Address(c.address), 0, mac, &length), c.result) << std::hex << c.address;
        EXPECT_EQ(std::vector<BYTE>(mac, mac + length), c.mac) << std::hex << c.address;
    }
    BYTE mac[6] = {};
    // One byte less than a MAC address.
    ULONG length = 5;
    EXPECT_EQ(SendARP(Address(0x0A090001), 0, mac, &length), ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(length, 0u);
    // The length is 0 by now, so this also shows that a missing buffer is reported ahead of one
    // that is too small.
    EXPECT_EQ(SendARP(Address(0x0A090001), 0, nullptr, &length), ERROR_INVALID_PARAMETER);
}
}
