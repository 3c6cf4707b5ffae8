#pragma once
// Steps through descriptors the device supplied. The device decides every length in them, so
// the walk never trusts one: a descriptor whose bLength is below 2 (which would never move
// on) or that runs past the end of the buffer stops it with STATUS_DEVICE_DATA_ERROR.
#include "Platform/Kernel/Wdm.h"
#include "Platform/Usb/UsbStandard.h"

class DescriptorWalk
{
public:
    // Walks [from, end).
    DescriptorWalk(const UCHAR* from, const UCHAR* end) : mNext(from), mEnd(end) {}

    // The next descriptor; null at the end or at a malformed one.
    const UCHAR* Next()
    {
        if (mStatus != STATUS_SUCCESS || mNext >= mEnd)
            return nullptr;
        auto remaining = static_cast<ULONG>(mEnd - mNext);
        if (remaining < 2 || mNext[0] < 2 || mNext[0] > remaining)
        {
            mStatus = STATUS_DEVICE_DATA_ERROR;
            return nullptr;
        }
        const UCHAR* descriptor = mNext;
        mNext += descriptor[0];
        return descriptor;
    }
    // STATUS_SUCCESS, or STATUS_DEVICE_DATA_ERROR once a malformed descriptor was met.
    NTSTATUS Status() const { return mStatus; }

private:
    const UCHAR* mNext;
    const UCHAR* mEnd;
    NTSTATUS mStatus = STATUS_SUCCESS;
};
