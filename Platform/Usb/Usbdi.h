#pragma once
// The USB driver interface: URBs (USB request blocks) that a function driver sends to the bus
// with IOCTL_INTERNAL_USB_SUBMIT_URB, their function codes, transfer flags and status codes.
// URBs never leave the process, so their layouts are this build's natural ones; their
// lengths come from sizeof and the size helpers of Usbdlib.h.
#include "Platform/Usb/UsbStandard.h"

#include <cstddef>

using USBD_STATUS = LONG;
using USBD_PIPE_HANDLE = PVOID;
using USBD_CONFIGURATION_HANDLE = PVOID;
using USBD_INTERFACE_HANDLE = PVOID;

constexpr bool USBD_SUCCESS(USBD_STATUS status)
{
    return status >= 0;
}

constexpr USBD_STATUS USBD_STATUS_SUCCESS = 0;
constexpr USBD_STATUS USBD_STATUS_PENDING = 0x40000000;
constexpr USBD_STATUS USBD_STATUS_STALL_PID = static_cast<USBD_STATUS>(0xC0000004u);
constexpr USBD_STATUS USBD_STATUS_DEV_NOT_RESPONDING = static_cast<USBD_STATUS>(0xC0000005u);
constexpr USBD_STATUS USBD_STATUS_XACT_ERROR = static_cast<USBD_STATUS>(0xC0000011u);
constexpr USBD_STATUS USBD_STATUS_BABBLE_DETECTED = static_cast<USBD_STATUS>(0xC0000012u);
constexpr USBD_STATUS USBD_STATUS_BAD_START_FRAME = static_cast<USBD_STATUS>(0xC0000A00u);
constexpr USBD_STATUS USBD_STATUS_ISOCH_REQUEST_FAILED = static_cast<USBD_STATUS>(0xC0000B00u);
constexpr USBD_STATUS USBD_STATUS_DEVICE_GONE = static_cast<USBD_STATUS>(0xC0007000u);
constexpr USBD_STATUS USBD_STATUS_CANCELED = static_cast<USBD_STATUS>(0xC0010000u);
constexpr USBD_STATUS USBD_STATUS_ISO_NOT_ACCESSED_BY_HW = static_cast<USBD_STATUS>(0xC0020000u);
constexpr USBD_STATUS USBD_STATUS_INVALID_URB_FUNCTION = static_cast<USBD_STATUS>(0x80000200u);
constexpr USBD_STATUS USBD_STATUS_INVALID_PARAMETER = static_cast<USBD_STATUS>(0x80000300u);
constexpr USBD_STATUS USBD_STATUS_ERROR_BUSY = static_cast<USBD_STATUS>(0x80000400u);
constexpr USBD_STATUS USBD_STATUS_INVALID_PIPE_HANDLE = static_cast<USBD_STATUS>(0x80000600u);

enum USBD_PIPE_TYPE
{
    UsbdPipeTypeControl = 0,
    UsbdPipeTypeIsochronous = 1,
    UsbdPipeTypeBulk = 2,
    UsbdPipeTypeInterrupt = 3,
};

struct USBD_PIPE_INFORMATION
{
    USHORT MaximumPacketSize; // bytes per (micro)frame
    UCHAR EndpointAddress;    // bit 7: device to host
    UCHAR Interval;           // bInterval of the endpoint
    USBD_PIPE_TYPE PipeType;
    USBD_PIPE_HANDLE PipeHandle;
    ULONG MaximumTransferSize;
    ULONG PipeFlags;
};
using PUSBD_PIPE_INFORMATION = USBD_PIPE_INFORMATION*;

// One interface of a select-configuration or select-interface request; Length covers the
// NumberOfPipes entries of Pipes that follow.
struct USBD_INTERFACE_INFORMATION
{
    USHORT Length;
    UCHAR InterfaceNumber;
    UCHAR AlternateSetting;
    UCHAR Class;
    UCHAR SubClass;
    UCHAR Protocol;
    UCHAR Reserved;
    USBD_INTERFACE_HANDLE InterfaceHandle;
    ULONG NumberOfPipes;
    USBD_PIPE_INFORMATION Pipes[1];
};
using PUSBD_INTERFACE_INFORMATION = USBD_INTERFACE_INFORMATION*;

struct USBD_ISO_PACKET_DESCRIPTOR
{
    ULONG Offset;       // into the transfer buffer, set by the caller
    ULONG Length;       // IN: bytes received, set by the bus
    USBD_STATUS Status; // set by the bus
};

constexpr USHORT URB_FUNCTION_SELECT_CONFIGURATION = 0x0000;
constexpr USHORT URB_FUNCTION_SELECT_INTERFACE = 0x0001;
constexpr USHORT URB_FUNCTION_ABORT_PIPE = 0x0002;
constexpr USHORT URB_FUNCTION_GET_CURRENT_FRAME_NUMBER = 0x0007;
constexpr USHORT URB_FUNCTION_BULK_OR_INTERRUPT_TRANSFER = 0x0009;
constexpr USHORT URB_FUNCTION_ISOCH_TRANSFER = 0x000A;
constexpr USHORT URB_FUNCTION_GET_DESCRIPTOR_FROM_DEVICE = 0x000B;
constexpr USHORT URB_FUNCTION_VENDOR_DEVICE = 0x0017;
constexpr USHORT URB_FUNCTION_VENDOR_INTERFACE = 0x0018;
constexpr USHORT URB_FUNCTION_VENDOR_ENDPOINT = 0x0019;
constexpr USHORT URB_FUNCTION_CLASS_DEVICE = 0x001A;
constexpr USHORT URB_FUNCTION_CLASS_INTERFACE = 0x001B;
constexpr USHORT URB_FUNCTION_CLASS_ENDPOINT = 0x001C;
constexpr USHORT URB_FUNCTION_SYNC_RESET_PIPE_AND_CLEAR_STALL = 0x001E;
constexpr USHORT URB_FUNCTION_GET_DESCRIPTOR_FROM_ENDPOINT = 0x0024;
constexpr USHORT URB_FUNCTION_GET_DESCRIPTOR_FROM_INTERFACE = 0x0028;
constexpr USHORT URB_FUNCTION_SYNC_RESET_PIPE = 0x0030;
constexpr USHORT URB_FUNCTION_SYNC_CLEAR_STALL = 0x0031;

constexpr ULONG USBD_TRANSFER_DIRECTION_OUT = 0x0;
constexpr ULONG USBD_TRANSFER_DIRECTION_IN = 0x1;
constexpr ULONG USBD_SHORT_TRANSFER_OK = 0x2;
constexpr ULONG USBD_START_ISO_TRANSFER_ASAP = 0x4;

constexpr ULONG USBD_DEFAULT_MAXIMUM_TRANSFER_SIZE = 0x1000;

struct URB;

struct URB_HEADER
{
    USHORT Length;   // bytes of the whole request block
    USHORT Function; // URB_FUNCTION_...
    USBD_STATUS Status;
    PVOID UsbdDeviceHandle;
    ULONG UsbdFlags;
};

struct URB_HCD_AREA
{
    PVOID Reserved8[8];
};

struct URB_SELECT_CONFIGURATION
{
    URB_HEADER Hdr;
    PUSB_CONFIGURATION_DESCRIPTOR ConfigurationDescriptor; // null: deconfigure
    USBD_CONFIGURATION_HANDLE ConfigurationHandle;         // set by the bus
    USBD_INTERFACE_INFORMATION Interface;                  // bNumInterfaces of them, back to back
};

struct URB_SELECT_INTERFACE
{
    URB_HEADER Hdr;
    USBD_CONFIGURATION_HANDLE ConfigurationHandle;
    USBD_INTERFACE_INFORMATION Interface;
};

struct URB_PIPE_REQUEST
{
    URB_HEADER Hdr;
    USBD_PIPE_HANDLE PipeHandle;
    ULONG Reserved;
};

struct URB_GET_CURRENT_FRAME_NUMBER
{
    URB_HEADER Hdr;
    ULONG FrameNumber;
};

struct URB_CONTROL_DESCRIPTOR_REQUEST
{
    URB_HEADER Hdr;
    PVOID Reserved;
    ULONG Reserved0;
    ULONG TransferBufferLength; // in: bytes asked for; out: bytes received
    PVOID TransferBuffer;
    PVOID TransferBufferMDL;
    URB* UrbLink;
    URB_HCD_AREA hca;
    USHORT Reserved1;
    UCHAR Index;
    UCHAR DescriptorType;
    USHORT LanguageId; // wIndex of the request
    USHORT Reserved2;
};

struct URB_CONTROL_VENDOR_OR_CLASS_REQUEST
{
    URB_HEADER Hdr;
    PVOID Reserved;
    ULONG TransferFlags;
    ULONG TransferBufferLength; // in: bytes to send or room to receive; out: bytes moved
    PVOID TransferBuffer;
    PVOID TransferBufferMDL;
    URB* UrbLink;
    URB_HCD_AREA hca;
    UCHAR RequestTypeReservedBits;
    UCHAR Request;
    USHORT Value;
    USHORT Index;
    USHORT Reserved1;
};

struct URB_BULK_OR_INTERRUPT_TRANSFER
{
    URB_HEADER Hdr;
    USBD_PIPE_HANDLE PipeHandle;
    ULONG TransferFlags;
    ULONG TransferBufferLength; // in: bytes to send or room to receive; out: bytes moved
    PVOID TransferBuffer;
    PVOID TransferBufferMDL;
    URB* UrbLink;
    URB_HCD_AREA hca;
};

struct URB_ISOCH_TRANSFER
{
    URB_HEADER Hdr;
    USBD_PIPE_HANDLE PipeHandle;
    ULONG TransferFlags;
    ULONG TransferBufferLength;
    PVOID TransferBuffer;
    PVOID TransferBufferMDL;
    URB* UrbLink;
    URB_HCD_AREA hca;
    ULONG StartFrame;      // bus frame (ms) of the first packet; set by the bus for ASAP
    ULONG NumberOfPackets; // one per (micro)frame the endpoint is served in
    ULONG ErrorCount;      // packets that failed, set by the bus
    USBD_ISO_PACKET_DESCRIPTOR IsoPacket[1];
};

struct URB
{
    union
    {
        URB_HEADER UrbHeader;
        URB_SELECT_CONFIGURATION UrbSelectConfiguration;
        URB_SELECT_INTERFACE UrbSelectInterface;
        URB_PIPE_REQUEST UrbPipeRequest;
        URB_GET_CURRENT_FRAME_NUMBER UrbGetCurrentFrameNumber;
        URB_CONTROL_DESCRIPTOR_REQUEST UrbControlDescriptorRequest;
        URB_CONTROL_VENDOR_OR_CLASS_REQUEST UrbControlVendorClassRequest;
        URB_BULK_OR_INTERRUPT_TRANSFER UrbBulkOrInterruptTransfer;
        URB_ISOCH_TRANSFER UrbIsochronousTransfer;
    };
};
using PURB = URB*;
