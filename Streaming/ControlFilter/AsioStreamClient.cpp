#include "Streaming/ControlFilter/AsioStreamClient.h"

#include "Streaming/AudioDevice/AudioDeviceBase.h"
#include "Streaming/ControlFilter/DriverValues.h"
#include "Streaming/Device/DeviceContext.h"

bool ReadBufferSizeBounds(AudioDeviceBase* hardware, BufferSizeBounds* bounds)
{
    // The layout and the rate index must belong to one layout: read again while a layout
    // change slips between the two reads.
    StreamLayout layout;
    ULONG index;
    for (;;)
    {
        hardware->GetLayout(&layout);
        if (layout.RateCount == 0)
            return false;
        ULONG layoutId;
        index = hardware->GetCurrentRateIndex(&layoutId);
        if (layoutId == layout.LayoutId)
            break;
    }
    bounds->Minimum = index < layout.RateCount && layout.MinimumBufferFrames ? layout.MinimumBufferFrames[index] : 0;
    bounds->Maximum = layout.MaximumBufferFrames;
    bounds->Granularity = hardware->GetMinimumBufferFrames(index);
    return true;
}

ULONG NearestSizeWithin(const BufferSizeBounds& bounds, ULONG frames)
{
    if (bounds.Minimum > bounds.Maximum)
        return 0;
    if (frames <= bounds.Minimum)
        return bounds.Minimum;
    if (frames >= bounds.Maximum)
        return bounds.Maximum;
    // 64-bit candidates: a step near the top of the range must not wrap round.
    ULONGLONG previous = bounds.Minimum;
    for (ULONGLONG candidate = bounds.Minimum; candidate <= bounds.Maximum && candidate != 0;
         candidate = bounds.Granularity ? candidate + bounds.Granularity : candidate * 2)
    {
        if (candidate == frames)
            return frames;
        if (candidate > frames)
            return static_cast<ULONG>(frames - previous < candidate - frames ? previous : candidate);
        previous = candidate;
    }
    return 0;
}

ULONG AsioStreamClient::NearestLegalSize(ULONG frames)
{
    if (!mDevice || !mDevice->IsHardwareReady())
        return 0;
    BufferSizeBounds bounds;
    if (!ReadBufferSizeBounds(static_cast<AudioDeviceBase*>(mDevice->Hardware()), &bounds))
        return 0;
    return NearestSizeWithin(bounds, frames);
}

ULONG AsioStreamClient::SizeAfterRateChange()
{
    if (IsLegalSize(OwnBufferSize()))
        return 0;
    ULONG driverWide = DriverValues::BufferSize();
    return IsLegalSize(driverWide) ? driverWide : NearestLegalSize(OwnBufferSize());
}
