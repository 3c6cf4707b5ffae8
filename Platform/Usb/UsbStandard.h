/*
 * Gives the host side and the device side one set of constants and byte-exact structures, so that
 * a descriptor or setup packet can be read straight from a byte buffer. A configuration is a run
 * of such structures, each starting with its own length and type, which is how a reader finds the
 * next one and knows what to view it as. The asserts at the end hold the structures to their wire
 * sizes.
 */
#pragma once
// What the USB standard fixes and every side of the bus shares: standard descriptors as
// they travel on the wire (packed, little-endian), descriptor types, standard requests and
// the setup packet of a control transfer.
#include "Platform/Base/WinDef.h"

using PUCHAR = UCHAR*;

constexpr UCHAR USB_DEVICE_DESCRIPTOR_TYPE = 0x01;
constexpr UCHAR USB_CONFIGURATION_DESCRIPTOR_TYPE = 0x02;
constexpr UCHAR USB_STRING_DESCRIPTOR_TYPE = 0x03;
constexpr UCHAR USB_INTERFACE_DESCRIPTOR_TYPE = 0x04;
constexpr UCHAR USB_ENDPOINT_DESCRIPTOR_TYPE = 0x05;
constexpr UCHAR USB_DEVICE_QUALIFIER_DESCRIPTOR_TYPE = 0x06;
constexpr UCHAR USB_INTERFACE_ASSOCIATION_DESCRIPTOR_TYPE = 0x0B;

constexpr UCHAR USB_REQUEST_GET_STATUS = 0x00;
constexpr UCHAR USB_REQUEST_CLEAR_FEATURE = 0x01;
constexpr UCHAR USB_REQUEST_SET_FEATURE = 0x03;
constexpr UCHAR USB_REQUEST_GET_DESCRIPTOR = 0x06;
constexpr UCHAR USB_REQUEST_GET_CONFIGURATION = 0x08;
constexpr UCHAR USB_REQUEST_SET_CONFIGURATION = 0x09;
constexpr UCHAR USB_REQUEST_GET_INTERFACE = 0x0A;
constexpr UCHAR USB_REQUEST_SET_INTERFACE = 0x0B;

// bmRequestType: direction, type and recipient.
constexpr UCHAR USB_REQUEST_DEVICE_TO_HOST = 0x80;
// The three fields are combined by OR: 0xA1 is device to host (0x80), class (0x20), to an
// interface (0x01).
constexpr UCHAR USB_REQUEST_TYPE_MASK = 0x60;
constexpr UCHAR USB_REQUEST_STANDARD = 0x00;
constexpr UCHAR USB_REQUEST_CLASS = 0x20;
constexpr UCHAR USB_REQUEST_VENDOR = 0x40;
constexpr UCHAR USB_REQUEST_RECIPIENT_MASK = 0x1F;
constexpr UCHAR USB_REQUEST_TO_DEVICE = 0x00;
constexpr UCHAR USB_REQUEST_TO_INTERFACE = 0x01;
constexpr UCHAR USB_REQUEST_TO_ENDPOINT = 0x02;
constexpr UCHAR USB_REQUEST_TO_OTHER = 0x03;

constexpr UCHAR USB_ENDPOINT_DIRECTION_MASK = 0x80; // set: device to host (IN)
// Applies to bmAttributes of an endpoint; the bits above can be set too, so mask before comparing
// with a type.
constexpr UCHAR USB_ENDPOINT_TYPE_MASK = 0x03;
constexpr UCHAR USB_ENDPOINT_TYPE_CONTROL = 0x00;
constexpr UCHAR USB_ENDPOINT_TYPE_ISOCHRONOUS = 0x01;
constexpr UCHAR USB_ENDPOINT_TYPE_BULK = 0x02;
constexpr UCHAR USB_ENDPOINT_TYPE_INTERRUPT = 0x03;

#pragma pack(push, 1)
// The start shared by all descriptors, enough to tell the type before casting to the full
// structure.
struct USB_COMMON_DESCRIPTOR
{
    UCHAR bLength;
    UCHAR bDescriptorType;
};

struct USB_DEVICE_DESCRIPTOR
{
    UCHAR bLength;
    UCHAR bDescriptorType;
    USHORT bcdUSB;
    UCHAR bDeviceClass;
    UCHAR bDeviceSubClass;
    UCHAR bDeviceProtocol;
    UCHAR bMaxPacketSize0;
    USHORT idVendor;
    USHORT idProduct;
    USHORT bcdDevice;
    UCHAR iManufacturer;
    UCHAR iProduct;
    UCHAR iSerialNumber;
    UCHAR bNumConfigurations;
};

struct USB_CONFIGURATION_DESCRIPTOR
{
    UCHAR bLength;
    UCHAR bDescriptorType;
    USHORT wTotalLength; // bytes of this descriptor and all that follow it
    UCHAR bNumInterfaces;
    UCHAR bConfigurationValue;
    UCHAR iConfiguration;
    UCHAR bmAttributes;
    UCHAR MaxPower; // 2 mA units
};

struct USB_INTERFACE_DESCRIPTOR
{
    UCHAR bLength;
    UCHAR bDescriptorType;
    UCHAR bInterfaceNumber;
    // Settings of one interface come as separate descriptors with the same bInterfaceNumber, so
    // only both numbers together identify one.
    UCHAR bAlternateSetting;
    UCHAR bNumEndpoints;
    UCHAR bInterfaceClass;
    UCHAR bInterfaceSubClass;
    UCHAR bInterfaceProtocol;
    UCHAR iInterface;
};

struct USB_ENDPOINT_DESCRIPTOR
{
    UCHAR bLength;
    UCHAR bDescriptorType;
    UCHAR bEndpointAddress;
    UCHAR bmAttributes;
    USHORT wMaxPacketSize; // bytes per (micro)frame
    UCHAR bInterval;
};

struct USB_DEFAULT_PIPE_SETUP_PACKET
{
    UCHAR bmRequestType;
    UCHAR bRequest;
    // For GET_DESCRIPTOR the type is in the high byte and the index in the low one: 0x0200 asks
    // for the first configuration.
    USHORT wValue;
    USHORT wIndex;
    // Size of the data stage; 0 means there is none.
    USHORT wLength;
};
#pragma pack(pop)

using PUSB_COMMON_DESCRIPTOR = USB_COMMON_DESCRIPTOR*;
using PUSB_DEVICE_DESCRIPTOR = USB_DEVICE_DESCRIPTOR*;
using PUSB_CONFIGURATION_DESCRIPTOR = USB_CONFIGURATION_DESCRIPTOR*;
using PUSB_INTERFACE_DESCRIPTOR = USB_INTERFACE_DESCRIPTOR*;
using PUSB_ENDPOINT_DESCRIPTOR = USB_ENDPOINT_DESCRIPTOR*;

// Without the packing, the configuration descriptor would grow from 9 to 10 bytes and the endpoint
// descriptor from 7 to 8.
static_assert(sizeof(USB_DEVICE_DESCRIPTOR) == 18);
static_assert(sizeof(USB_CONFIGURATION_DESCRIPTOR) == 9);
static_assert(sizeof(USB_INTERFACE_DESCRIPTOR) == 9);
static_assert(sizeof(USB_ENDPOINT_DESCRIPTOR) == 7);
static_assert(sizeof(USB_DEFAULT_PIPE_SETUP_PACKET) == 8);
