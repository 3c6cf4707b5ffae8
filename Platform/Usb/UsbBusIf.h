#pragma once
// The bus interface a USB function driver queries with IRP_MN_QUERY_INTERFACE: direct calls
// into the bus that work at DISPATCH_LEVEL, where a URB could not be waited for.
#include "Platform/Kernel/Irp.h"

struct URB;

// {B1A96A13-3DE0-4574-9B01-C08FEAB318D6}
constexpr GUID USB_BUS_INTERFACE_USBDI_GUID = {
    0xB1A96A13, 0x3DE0, 0x4574, {0x9B, 0x01, 0xC0, 0x8F, 0xEA, 0xB3, 0x18, 0xD6}};
constexpr USHORT USB_BUSIF_USBDI_VERSION_1 = 1;

struct USBD_VERSION_INFORMATION
{
    ULONG USBDI_Version;
    ULONG Supported_USB_Version; // BCD, 0x200 for USB 2.0
};
using PUSBD_VERSION_INFORMATION = USBD_VERSION_INFORMATION*;

using PUSB_BUSIFFN_GETUSBDI_VERSION = void (*)(PVOID busContext, PUSBD_VERSION_INFORMATION version,
                                               ULONG* hcdCapabilities);
// The bus frame (millisecond) now in progress.
using PUSB_BUSIFFN_QUERY_BUS_TIME = NTSTATUS (*)(PVOID busContext, ULONG* currentUsbFrame);
using PUSB_BUSIFFN_SUBMIT_ISO_OUT_URB = NTSTATUS (*)(PVOID busContext, URB* urb);
using PUSB_BUSIFFN_QUERY_BUS_INFORMATION = NTSTATUS (*)(PVOID busContext, ULONG level, PVOID busInformationBuffer,
                                                        ULONG* busInformationBufferLength,
                                                        ULONG* busInformationActualLength);
using PUSB_BUSIFFN_IS_DEVICE_HIGH_SPEED = BOOLEAN (*)(PVOID busContext);

// Begins as INTERFACE does, so that it can be handed over as one.
struct USB_BUS_INTERFACE_USBDI_V1
{
    USHORT Size;
    USHORT Version;
    PVOID BusContext;
    PINTERFACE_REFERENCE InterfaceReference;
    PINTERFACE_DEREFERENCE InterfaceDereference;
    PUSB_BUSIFFN_GETUSBDI_VERSION GetUSBDIVersion;
    PUSB_BUSIFFN_QUERY_BUS_TIME QueryBusTime;
    PUSB_BUSIFFN_SUBMIT_ISO_OUT_URB SubmitIsoOutUrb;
    PUSB_BUSIFFN_QUERY_BUS_INFORMATION QueryBusInformation;
    PUSB_BUSIFFN_IS_DEVICE_HIGH_SPEED IsDeviceHighSpeed;
};
using PUSB_BUS_INTERFACE_USBDI_V1 = USB_BUS_INTERFACE_USBDI_V1*;
