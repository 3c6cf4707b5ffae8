#pragma once
// The USB driver library a function driver links: sizes of variable URBs, building and parsing
// helpers. Parsing stops at the end of the configuration's wTotalLength and at the first
// malformed descriptor (bLength below 2, or running past the end), so that a device's
// descriptors can never make it loop or read past them.
#include "Platform/Usb/Usbdi.h"

struct USBD_INTERFACE_LIST_ENTRY
{
    PUSB_INTERFACE_DESCRIPTOR InterfaceDescriptor; // null ends the list
    PUSBD_INTERFACE_INFORMATION Interface;         // set by USBD_CreateConfigurationRequestEx
};
using PUSBD_INTERFACE_LIST_ENTRY = USBD_INTERFACE_LIST_ENTRY*;

constexpr ULONG GET_USBD_INTERFACE_SIZE(ULONG numberOfEndpoints)
{
    return static_cast<ULONG>(offsetof(USBD_INTERFACE_INFORMATION, Pipes) +
                              numberOfEndpoints * sizeof(USBD_PIPE_INFORMATION));
}
constexpr ULONG GET_SELECT_INTERFACE_REQUEST_SIZE(ULONG numberOfPipes)
{
    return static_cast<ULONG>(offsetof(URB_SELECT_INTERFACE, Interface)) + GET_USBD_INTERFACE_SIZE(numberOfPipes);
}
constexpr ULONG GET_ISO_URB_SIZE(ULONG numberOfPackets)
{
    return static_cast<ULONG>(offsetof(URB_ISOCH_TRANSFER, IsoPacket) +
                              numberOfPackets * sizeof(USBD_ISO_PACKET_DESCRIPTOR));
}
// A select-configuration request without interfaces (deconfigures the device).
constexpr ULONG SELECT_CONFIGURATION_REQUEST_SIZE_NONE =
    static_cast<ULONG>(offsetof(URB_SELECT_CONFIGURATION, Interface));

// The select-configuration request for the interfaces of `list` (alternate settings as their
// descriptors give), each pipe's maximum transfer size at its default; each entry's Interface
// points into the request. Non-paged pool, freed with ExFreePool; null when it cannot be made.
PURB USBD_CreateConfigurationRequestEx(PUSB_CONFIGURATION_DESCRIPTOR configuration, PUSBD_INTERFACE_LIST_ENTRY list);

// The first interface descriptor at or after `start` that matches; -1 matches any value.
PUSB_INTERFACE_DESCRIPTOR USBD_ParseConfigurationDescriptorEx(PUSB_CONFIGURATION_DESCRIPTOR configuration, PVOID start,
                                                              LONG interfaceNumber, LONG alternateSetting,
                                                              LONG interfaceClass, LONG interfaceSubClass,
                                                              LONG interfaceProtocol);
// The first descriptor of `type` at or after `start` within the `totalLength` bytes of `buffer`.
PUSB_COMMON_DESCRIPTOR USBD_ParseDescriptors(PVOID buffer, ULONG totalLength, PVOID start, LONG type);

inline void UsbBuildGetDescriptorRequest(PURB urb, USHORT length, UCHAR descriptorType, UCHAR index, USHORT languageId,
                                         PVOID transferBuffer, ULONG transferBufferLength)
{
    urb->UrbHeader.Function = URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE;
    urb->UrbHeader.Length = length;
    urb->UrbControlDescriptorRequest.TransferBufferLength = transferBufferLength;
    urb->UrbControlDescriptorRequest.TransferBuffer = transferBuffer;
    urb->UrbControlDescriptorRequest.TransferBufferMDL = nullptr;
    urb->UrbControlDescriptorRequest.UrbLink = nullptr;
    urb->UrbControlDescriptorRequest.DescriptorType = descriptorType;
    urb->UrbControlDescriptorRequest.Index = index;
    urb->UrbControlDescriptorRequest.LanguageId = languageId;
}

inline void UsbBuildInterruptOrBulkTransferRequest(PURB urb, USHORT length, USBD_PIPE_HANDLE pipe, PVOID transferBuffer,
                                                   ULONG transferBufferLength, ULONG transferFlags)
{
    urb->UrbHeader.Function = URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER;
    urb->UrbHeader.Length = length;
    urb->UrbBulkOrInterruptTransfer.PipeHandle = pipe;
    urb->UrbBulkOrInterruptTransfer.TransferFlags = transferFlags;
    urb->UrbBulkOrInterruptTransfer.TransferBufferLength = transferBufferLength;
    urb->UrbBulkOrInterruptTransfer.TransferBuffer = transferBuffer;
    urb->UrbBulkOrInterruptTransfer.TransferBufferMDL = nullptr;
    urb->UrbBulkOrInterruptTransfer.UrbLink = nullptr;
}

inline void UsbBuildVendorRequest(PURB urb, USHORT function, USHORT length, ULONG transferFlags, UCHAR reservedBits,
                                  UCHAR request, USHORT value, USHORT index, PVOID transferBuffer,
                                  ULONG transferBufferLength)
{
    urb->UrbHeader.Function = function;
    urb->UrbHeader.Length = length;
    urb->UrbControlVendorClassRequest.TransferFlags = transferFlags;
    urb->UrbControlVendorClassRequest.TransferBufferLength = transferBufferLength;
    urb->UrbControlVendorClassRequest.TransferBuffer = transferBuffer;
    urb->UrbControlVendorClassRequest.TransferBufferMDL = nullptr;
    urb->UrbControlVendorClassRequest.UrbLink = nullptr;
    urb->UrbControlVendorClassRequest.RequestTypeReservedBits = reservedBits;
    urb->UrbControlVendorClassRequest.Request = request;
    urb->UrbControlVendorClassRequest.Value = value;
    urb->UrbControlVendorClassRequest.Index = index;
}
