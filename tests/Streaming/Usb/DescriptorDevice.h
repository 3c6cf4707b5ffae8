/*
 * Supplies a scripted USB function and a builder for the bytes it serves. A test chains calls on
 * the builder, takes the finished bytes from Build and hands them to the device, which returns
 * them both at enumeration and through Control. Isochronous and bulk transfers carry no data. One
 * mutex lets a test read the recorded class requests while Control appends to them.
 */
#pragma once
// A USB device that is only its descriptors: it answers descriptor requests with a
// configuration a test wrote, accepts any configuration and setting, and records the class
// requests it is sent. For descriptor layouts the pedal does not have.
#include "Platform/Usb/UsbFunction.h"

#include <algorithm>
#include <mutex>

class DescriptorDevice final : public IUsbFunction
{
public:
    explicit DescriptorDevice(std::vector<UCHAR> configuration) : mConfiguration(std::move(configuration)) {}

    // A read of more than the configuration's first 9 bytes reports this wTotalLength.
    void GrowOnFullRead(USHORT total) { mGrownTotal = total; }
    // Returns a copy, so the caller can walk it while further requests arrive.
    std::vector<USB_DEFAULT_PIPE_SETUP_PACKET> ClassRequests()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mClassRequests;
    }

    void Connected(UsbDeviceLink*) override {}
    bool IsHighSpeed() override { return true; }
    std::vector<UCHAR> EnumeratedConfiguration(UCHAR) override { return mConfiguration; }
    USBD_STATUS Control(const USB_DEFAULT_PIPE_SETUP_PACKET& setup, UCHAR* data, ULONG* length) override
    {
        std::lock_guard<std::mutex> guard(mLock);
        if ((setup.bmRequestType & USB_REQUEST_TYPE_MASK) == USB_REQUEST_CLASS)
        {
            mClassRequests.push_back(setup);
            *length = 0;
            return USBD_STATUS_SUCCESS;
        }
        if (setup.bRequest != USB_REQUEST_GET_DESCRIPTOR)
            return USBD_STATUS_SUCCESS;
        std::vector<UCHAR> answer;
        // The high byte of wValue is the descriptor type; the index in the low byte is ignored.
        // Other types leave the answer empty and succeed with zero bytes.
        if (setup.wValue >> 8 == USB_DEVICE_DESCRIPTOR_TYPE)
            answer = {18, 1, 0x00, 0x02, 0, 0, 0, 64, 0x2B, 0x1A, 0xC4, 0x00, 0x00, 0x01, 0, 0, 0, 1};
        else if (setup.wValue >> 8 == USB_CONFIGURATION_DESCRIPTOR_TYPE)
        {
            answer = mConfiguration;
            // The 9-byte header read still gives the true total, so the two reads disagree. Only
            // the reported length changes: 0x0140 is written as 0x40, 0x01, and no bytes are
            // added.
            if (mGrownTotal && setup.wLength > 9)
            {
                answer[2] = static_cast<UCHAR>(mGrownTotal);
                answer[3] = static_cast<UCHAR>(mGrownTotal >> 8);
            }
        }
        // On entry *length is the caller's room, on return the bytes copied; a longer descriptor
        // is cut short.
        ULONG count = std::min<ULONG>(static_cast<ULONG>(answer.size()), *length);
        std::copy(answer.begin(), answer.begin() + count, data);
        *length = count;
        return USBD_STATUS_SUCCESS;
    }
    USBD_STATUS IsoOut(UCHAR, ULONG, UCHAR, const UCHAR*, ULONG) override { return USBD_STATUS_SUCCESS; }
    USBD_STATUS IsoIn(UCHAR, ULONG, UCHAR, UCHAR*, ULONG, ULONG* length) override
    {
        *length = 0;
        return USBD_STATUS_SUCCESS;
    }
    UsbHandshake BulkOut(UCHAR, const UCHAR*, ULONG) override { return UsbHandshake::Ack; }
    UsbHandshake BulkIn(UCHAR, UCHAR*, ULONG, ULONG*) override { return UsbHandshake::Nak; }
    ULONG CompletionDelay(UCHAR) override { return 0; }

private:
    std::mutex mLock;
    std::vector<UCHAR> mConfiguration;
    // Zero leaves wTotalLength as the test wrote it.
    USHORT mGrownTotal = 0;
    std::vector<USB_DEFAULT_PIPE_SETUP_PACKET> mClassRequests;
};

// Builds a configuration descriptor from its parts; wTotalLength and bNumInterfaces are
// filled in from what was added.
class ConfigurationBuilder
{
public:
    ConfigurationBuilder() { mBytes = {9, 2, 0, 0, 0, 1, 0, 0x80, 50}; }
    ConfigurationBuilder& Interface(UCHAR number, UCHAR setting, UCHAR endpoints, UCHAR cls, UCHAR subclass,
                                    UCHAR protocol = 0)
    {
        // Alternate settings belong to an interface already counted: settings 0 and 1 of one
        // interface add one.
        if (setting == 0)
            ++mBytes[4];
        return Raw({9, 4, number, setting, endpoints, cls, subclass, protocol, 0});
    }
    ConfigurationBuilder& Endpoint(UCHAR address, UCHAR attributes, USHORT maxPacket, UCHAR interval = 1)
    {
        return Raw(
            {7, 5, address, attributes, static_cast<UCHAR>(maxPacket), static_cast<UCHAR>(maxPacket >> 8), interval});
    }
    // Appends the bytes unchecked, so malformed descriptors are possible; an interface added here
    // is not counted.
    ConfigurationBuilder& Raw(std::initializer_list<UCHAR> bytes)
    {
        mBytes.insert(mBytes.end(), bytes);
        return *this;
    }
    std::vector<UCHAR> Build() const
    {
        // Patches a copy, so the builder can be extended and built again. Header, one interface
        // and one endpoint give 9 + 9 + 7 = 25.
        std::vector<UCHAR> bytes = mBytes;
        bytes[2] = static_cast<UCHAR>(bytes.size());
        bytes[3] = static_cast<UCHAR>(bytes.size() >> 8);
        return bytes;
    }

private:
    std::vector<UCHAR> mBytes;
};
