/*
 * Builds select-configuration requests and searches descriptor buffers. Both parse functions turn
 * buffer, length and start into a walk through WalkFrom and return the first descriptor that fits,
 * as a pointer into the caller's buffer and not a copy. The request builder goes through its
 * null-ended list twice, first to size a single allocation and then to fill it, so the list must
 * stay unchanged during the call.
 */
#include "Platform/Usb/Usbdlib.h"

#include "Platform/Kernel/Pool.h"
#include "Platform/Usb/UsbDescriptorWalk.h"

namespace
{
constexpr ULONG kUsbdTag = PoolTag("USBD");

// A walk from `start` to the end of the `total` bytes at `buffer`; empty when `start` lies
// outside them.
UsbDescriptorWalk WalkFrom(PVOID buffer, ULONG total, PVOID start)
{
    const auto* begin = static_cast<const UCHAR*>(buffer);
    const auto* from = static_cast<const UCHAR*>(start ? start : buffer);
    // The end itself counts as outside: of 32 bytes, offset 31 is accepted and offset 32 gives the
    // empty walk.
    if (from < begin || from >= begin + total)
        return UsbDescriptorWalk(begin, begin);
    return UsbDescriptorWalk(from, begin + total);
}

// `wanted` is wider than a descriptor byte so that -1 stays distinct from 0xFF, which compares as
// 255.
bool Matches(LONG wanted, UCHAR value)
{
    return wanted == -1 || wanted == value;
}
}

PURB USBD_CreateConfigurationRequestEx(PUSB_CONFIGURATION_DESCRIPTOR configuration, PUSBD_INTERFACE_LIST_ENTRY list)
{
    if (!configuration || !list)
        return nullptr;
    ULONG size = SELECT_CONFIGURATION_REQUEST_SIZE_NONE;
    for (PUSBD_INTERFACE_LIST_ENTRY entry = list; entry->InterfaceDescriptor; ++entry)
        size += GET_USBD_INTERFACE_SIZE(entry->InterfaceDescriptor->bNumEndpoints);
    // The header keeps its length in a USHORT; a total of 0x10010 would be stored as 0x10. The
    // bound also covers each interface's own Length below, which is a part of this total.
    if (size > 0xFFFF)
        return nullptr;
    auto* urb = static_cast<PURB>(ExAllocatePool2(POOL_FLAG_NON_PAGED, size, kUsbdTag));
    if (!urb)
        return nullptr;
    urb->UrbHeader.Length = static_cast<USHORT>(size);
    urb->UrbHeader.Function = URB_FUNCTION_SELECT_CONFIGURATION;
    // Only the pointer is stored, so the descriptor must outlive the request.
    urb->UrbSelectConfiguration.ConfigurationDescriptor = configuration;
    // Interfaces lie back to back and differ in size with their pipe counts, so each is found by
    // adding the previous one's Length, not by indexing an array.
    auto* next = reinterpret_cast<UCHAR*>(&urb->UrbSelectConfiguration.Interface);
    for (PUSBD_INTERFACE_LIST_ENTRY entry = list; entry->InterfaceDescriptor; ++entry)
    {
        auto* info = reinterpret_cast<PUSBD_INTERFACE_INFORMATION>(next);
        ULONG pipes = entry->InterfaceDescriptor->bNumEndpoints;
        info->Length = static_cast<USHORT>(GET_USBD_INTERFACE_SIZE(pipes));
        info->InterfaceNumber = entry->InterfaceDescriptor->bInterfaceNumber;
        info->AlternateSetting = entry->InterfaceDescriptor->bAlternateSetting;
        info->NumberOfPipes = pipes;
        for (ULONG i = 0; i < pipes; ++i)
            info->Pipes[i].MaximumTransferSize = USBD_DEFAULT_MAXIMUM_TRANSFER_SIZE;
        entry->Interface = info;
        next += info->Length;
    }
    return urb;
}

// `start` is inclusive: to find the next match, pass an address past the previous result, or the
// same descriptor is returned again.
PUSB_INTERFACE_DESCRIPTOR USBD_ParseConfigurationDescriptorEx(PUSB_CONFIGURATION_DESCRIPTOR configuration, PVOID start,
                                                              LONG interfaceNumber, LONG alternateSetting,
                                                              LONG interfaceClass, LONG interfaceSubClass,
                                                              LONG interfaceProtocol)
{
    if (!configuration)
        return nullptr;
    UsbDescriptorWalk walk = WalkFrom(configuration, configuration->wTotalLength, start);
    while (const USB_COMMON_DESCRIPTOR* descriptor = walk.Next())
    {
        // A short interface descriptor is passed over without ending the search, since the fields
        // compared below could lie beyond its bytes.
        if (descriptor->bDescriptorType != USB_INTERFACE_DESCRIPTOR_TYPE ||
            descriptor->bLength < sizeof(USB_INTERFACE_DESCRIPTOR))
            continue;
        auto* candidate = reinterpret_cast<PUSB_INTERFACE_DESCRIPTOR>(const_cast<USB_COMMON_DESCRIPTOR*>(descriptor));
        if (Matches(interfaceNumber, candidate->bInterfaceNumber) &&
            Matches(alternateSetting, candidate->bAlternateSetting) &&
            Matches(interfaceClass, candidate->bInterfaceClass) &&
            Matches(interfaceSubClass, candidate->bInterfaceSubClass) &&
            Matches(interfaceProtocol, candidate->bInterfaceProtocol))
            return candidate;
    }
    return nullptr;
}

// Only the type is compared, so check bLength before casting the result to a larger descriptor.
// Here -1 is no wildcard.
PUSB_COMMON_DESCRIPTOR USBD_ParseDescriptors(PVOID buffer, ULONG totalLength, PVOID start, LONG type)
{
    UsbDescriptorWalk walk = WalkFrom(buffer, totalLength, start);
    while (const USB_COMMON_DESCRIPTOR* descriptor = walk.Next())
        if (descriptor->bDescriptorType == type)
            return const_cast<PUSB_COMMON_DESCRIPTOR>(descriptor);
    return nullptr;
}
