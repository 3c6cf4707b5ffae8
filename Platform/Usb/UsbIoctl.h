#pragma once
// Internal device-control requests a USB function driver sends to the bus below it.
#include "Platform/Base/WinDef.h"

// Argument1: the URB.
constexpr ULONG IOCTL_INTERNAL_USB_SUBMIT_URB = 0x00220003;
// Argument1: a USB_TOPOLOGY_ADDRESS the bus fills.
constexpr ULONG IOCTL_INTERNAL_USB_GET_TOPOLOGY_ADDRESS = 0x0022043F;

// Where the device hangs: the host controller's PCI address, the root hub port and the ports of
// the hubs between (0 past the last hub).
struct USB_TOPOLOGY_ADDRESS
{
    ULONG PciBusNumber;
    ULONG PciDeviceNumber;
    ULONG PciFunctionNumber;
    ULONG Reserved;
    USHORT RootHubPortNumber;
    USHORT HubPortNumber[5];
    USHORT Reserved2;
};
using PUSB_TOPOLOGY_ADDRESS = USB_TOPOLOGY_ADDRESS*;
