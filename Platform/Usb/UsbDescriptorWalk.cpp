/*
 * Steps through length-prefixed descriptors inside a byte range, and stops for good at the first
 * whose length does not fit.
 */
#include "Platform/Usb/UsbDescriptorWalk.h"

UsbDescriptorWalk UsbDescriptorWalk::OfConfiguration(const USB_CONFIGURATION_DESCRIPTOR* configuration,
                                                     ULONG bufferLength)
{
    const auto* start = reinterpret_cast<const UCHAR*>(configuration);
    // wTotalLength is read only if the buffer holds the full header.
    ULONG total = bufferLength >= sizeof *configuration && configuration->wTotalLength < bufferLength
                      ? configuration->wTotalLength
                      : bufferLength;
    return UsbDescriptorWalk(start, start + total);
}

const USB_COMMON_DESCRIPTOR* UsbDescriptorWalk::Next()
{
    if (mMalformed || mNext >= mEnd)
        return nullptr;
    auto remaining = static_cast<size_t>(mEnd - mNext);
    // A length of 0 would keep the walk on the spot forever.
    if (remaining < 2 || mNext[0] < 2 || mNext[0] > remaining)
    {
        mMalformed = true;
        return nullptr;
    }
    const auto* descriptor = reinterpret_cast<const USB_COMMON_DESCRIPTOR*>(mNext);
    mNext += mNext[0];
    return descriptor;
}
