/*
 * Builds the IPv4 forwarding table from the text the kernel shows in /proc/net/route. ReadRoutes
 * turns each usable line into a row, and GetIpForwardTable sorts the rows on request and copies
 * them out once the caller's buffer is large enough.
 */
#include "Platform/Net/IpHlpApi.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// /proc/net/route: a header line, then per route "Iface Destination Gateway Flags RefCnt Use
// Metric Mask ...", the addresses as the hexadecimal digits of their network-order words.
bool ReadRoutes(std::vector<MIB_IPFORWARDROW>& rows)
{
    std::ifstream file("/proc/net/route");
    if (!file)
        return false;
    std::string line;
    std::getline(file, line);
    while (std::getline(file, line))
    {
        std::istringstream fields(line);
        std::string name;
        uint32_t destination, gateway, routeFlags, references, use, metric, mask;
        // The base changes within the line: addresses and flags are hexadecimal, the counters and
        // the metric decimal.
        fields >> name >> std::hex >> destination >> gateway >> routeFlags >> std::dec >> references >> use >> metric >>
            std::hex >> mask;
        if (!fields || !(routeFlags & RTF_UP))
            continue;
        unsigned index = if_nametoindex(name.c_str());
        // The interface may have vanished since the line was read; its route is left out.
        if (index == 0)
            continue;
        MIB_IPFORWARDROW row{};
        // The digits already give the network-order word: on a little-endian machine 0001A8C0 is
        // stored as the bytes of 192.168.1.0.
        row.dwForwardDest = destination;
        row.dwForwardMask = mask;
        row.dwForwardNextHop = gateway;
        row.dwForwardIfIndex = index;
        row.dwForwardType = (routeFlags & RTF_GATEWAY) ? 4 : 3;
        row.dwForwardMetric1 = metric;
        rows.push_back(row);
    }
    return true;
}

auto SortKey(const MIB_IPFORWARDROW& row)
{
    return std::make_tuple(ntohl(row.dwForwardDest), ntohl(row.dwForwardMask), ntohl(row.dwForwardNextHop));
}
}

DWORD GetIpForwardTable(MIB_IPFORWARDTABLE* table, ULONG* size, BOOL order)
{
    if (!size)
        return ERROR_INVALID_PARAMETER;
    std::vector<MIB_IPFORWARDROW> rows;
    if (!ReadRoutes(rows))
        return ERROR_NOT_SUPPORTED;
    if (rows.empty())
        return ERROR_NO_DATA;
    if (order)
        std::stable_sort(rows.begin(), rows.end(),
                         [](const auto& a, const auto& b) { return SortKey(a) < SortKey(b); });
    // Counted from the row array's offset, so that rows declared inside the struct are not counted
    // twice.
    size_t needed = offsetof(MIB_IPFORWARDTABLE, table) + rows.size() * sizeof(MIB_IPFORWARDROW);
    if (!table || *size < needed)
    {
        *size = static_cast<ULONG>(needed);
        return ERROR_INSUFFICIENT_BUFFER;
    }
    table->dwNumEntries = static_cast<DWORD>(rows.size());
    std::memcpy(table->table, rows.data(), rows.size() * sizeof(MIB_IPFORWARDROW));
    return NO_ERROR;
}
