#pragma once
// A bounded walk over descriptors that a device supplied: the one place where the bus and the
// USB driver library step from one descriptor to the next.
#include "Platform/Usb/UsbStandard.h"

class UsbDescriptorWalk
{
public:
    // Walks [start, end); `start` must lie within the buffer that ends at `end`.
    UsbDescriptorWalk(const UCHAR* start, const UCHAR* end) : mNext(start), mEnd(end) {}
    // The bytes of a configuration up to its wTotalLength, but never past `bufferLength`.
    static UsbDescriptorWalk OfConfiguration(const USB_CONFIGURATION_DESCRIPTOR* configuration, ULONG bufferLength);

    // The next descriptor, or null at the end or at a malformed one (Malformed then tells).
    const USB_COMMON_DESCRIPTOR* Next();
    bool Malformed() const { return mMalformed; }

private:
    const UCHAR* mNext;
    const UCHAR* mEnd;
    bool mMalformed = false;
};
