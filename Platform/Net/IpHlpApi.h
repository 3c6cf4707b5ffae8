#pragma once
// The IP Helper calls the network code reads the machine's adapters, routes and neighbours
// with, over the kernel's interface list (getifaddrs), /proc/net/route and /proc/net/arp.
// Only IPv4. Results are Win32 error codes (Platform/Core/WinError.h). Any thread.
#include "Platform/Base/WinDef.h"
#include "Platform/Core/WinError.h"

#include <cstddef>

struct sockaddr;

constexpr DWORD ERROR_BAD_NET_NAME = 67;
constexpr DWORD ERROR_BUFFER_OVERFLOW = 111;
constexpr DWORD NO_ERROR = 0;

// An IPv4 address in network byte order.
using IPAddr = ULONG;

struct SOCKET_ADDRESS
{
    sockaddr* lpSockaddr;
    INT iSockaddrLength;
};

struct IP_ADAPTER_UNICAST_ADDRESS
{
    ULONG Length; // of this record, bytes
    DWORD Flags;  // 0
    IP_ADAPTER_UNICAST_ADDRESS* Next;
    SOCKET_ADDRESS Address; // a sockaddr_in
};

constexpr size_t MAX_ADAPTER_ADDRESS_LENGTH = 8;

// The fields of an adapter record that are filled; the records, their names and addresses all
// lie in the caller's buffer.
struct IP_ADAPTER_ADDRESSES
{
    ULONG Length; // of this record, bytes
    DWORD IfIndex;
    IP_ADAPTER_ADDRESSES* Next;
    char* AdapterName; // the kernel's interface name
    IP_ADAPTER_UNICAST_ADDRESS* FirstUnicastAddress;
    BYTE PhysicalAddress[MAX_ADAPTER_ADDRESS_LENGTH];
    DWORD PhysicalAddressLength; // 0 for loopback and other links without one
};

// Flags of GetAdaptersAddresses: what is left out. Nothing of what they skip is ever listed.
constexpr ULONG GAA_FLAG_SKIP_MULTICAST = 0x0004;
constexpr ULONG GAA_FLAG_SKIP_DNS_SERVER = 0x0008;
constexpr ULONG GAA_FLAG_SKIP_FRIENDLY_NAME = 0x0020;
constexpr ULONG GAA_FLAG_SKIP_DNS_INFO = 0x0800;

// The adapters that are up and hold IPv4 addresses, in interface index order, each with its
// addresses in the kernel's order. family must be AF_INET (else ERROR_INVALID_PARAMETER).
// ERROR_NO_DATA when there is no such adapter; ERROR_BUFFER_OVERFLOW, with *size set to the
// size needed, when the buffer (*size bytes, may be null) is too small. The list may change
// between two calls, so a caller retries with the size it was told.
ULONG GetAdaptersAddresses(ULONG family, ULONG flags, PVOID reserved, IP_ADAPTER_ADDRESSES* adapters, ULONG* size);

// One IPv4 route. Addresses and masks in network byte order.
struct MIB_IPFORWARDROW
{
    DWORD dwForwardDest;
    DWORD dwForwardMask;
    DWORD dwForwardPolicy; // 0
    DWORD dwForwardNextHop;
    DWORD dwForwardIfIndex;
    DWORD dwForwardType;      // 3 direct (no gateway), 4 through a gateway
    DWORD dwForwardProto;     // 0
    DWORD dwForwardAge;       // 0
    DWORD dwForwardNextHopAS; // 0
    DWORD dwForwardMetric1;   // the route's metric
    DWORD dwForwardMetric2;   // 0
    DWORD dwForwardMetric3;   // 0
    DWORD dwForwardMetric4;   // 0
    DWORD dwForwardMetric5;   // 0
};

struct MIB_IPFORWARDTABLE
{
    DWORD dwNumEntries;
    MIB_IPFORWARDROW table[1]; // dwNumEntries rows
};

// The main routing table's usable routes, in the kernel's order, or sorted by destination,
// mask and next hop when `order` is TRUE. ERROR_NO_DATA when there is none;
// ERROR_INSUFFICIENT_BUFFER, with *size set to the size needed, when the buffer is too small.
DWORD GetIpForwardTable(MIB_IPFORWARDTABLE* table, ULONG* size, BOOL order);

// The MAC address of `destination`: the one of the local interface that holds it, else the
// neighbour table's complete entry; nothing is sent. On success up to *length bytes are
// written and *length is the address's length; a failure (ERROR_BAD_NET_NAME when none is
// known, ERROR_BUFFER_OVERFLOW when *length is too small) sets *length to 0. `source` is not
// used.
DWORD SendARP(IPAddr destination, IPAddr source, PVOID macAddress, ULONG* length);
