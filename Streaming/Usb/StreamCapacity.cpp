// What the audio streams' endpoints can carry. The device's descriptors size everything: the
// transfer buffers come from an endpoint's packet size, the frames from its channels and
// sample slots. A millisecond of a rate that does not fit in a stream's packets would be
// written past the buffers sized from them, so such a rate is refused before a stream runs.
#include "Streaming/Usb/UsbTransport.h"

#include "Streaming/Common/SpinLockGuard.h"

ULONG UsbTransport::FrameBytes(const StreamRecord* stream)
{
    return stream->Info.Channels * stream->Info.BytesPerSample;
}

ULONG UsbTransport::MillisecondCapacity(const StreamRecord* stream)
{
    ULONG frameBytes = FrameBytes(stream);
    return frameBytes ? stream->Pipe.MaximumPacketSize / frameBytes * stream->Info.PacketsPerMs : 0;
}

IsochStreamFormat UsbTransport::FormatOf(const StreamRecord* stream) const
{
    return {stream->Pipe.EndpointAddress, stream->Info.IsCapture != 0, LaneOf(stream),
            FrameBytes(stream),           stream->Info.Channels,       stream->Info.BytesPerSample};
}

ULONG UsbTransport::MillisecondFramesAt(ULONG rate)
{
    // The frames of a whole millisecond, one more where the thousandths add up, and as many
    // more as a capture millisecond may bring and playback then carries.
    return rate / 1000 + 1 + kIsochPlausibleDeviation;
}

bool UsbTransport::CarriesRate(ULONG rate)
{
    const ULONG needed = MillisecondFramesAt(rate);
    IsochStreamFormat failing{};
    ULONG packetBytes = 0;
    ULONG packets = 0;
    bool carries = true;
    {
        SpinLockGuard guard(mStreamsLock);
        for (ULONG i = 0; i < mStreamCount && carries; ++i)
        {
            const StreamRecord* stream = mStreams[i];
            if (!stream->Info.IsAudioData || MillisecondCapacity(stream) >= needed)
                continue;
            carries = false;
            failing = FormatOf(stream);
            packetBytes = stream->Pipe.MaximumPacketSize;
            packets = stream->Info.PacketsPerMs;
        }
    }
    if (!carries)
        DbgPrint("UsbTransport: endpoint 0x%02X cannot carry %u Hz: frames of %u channels of %u bytes in packets of "
                 "%u bytes, %u per millisecond\n",
                 failing.Endpoint, rate, failing.Channels, failing.BytesPerSample, packetBytes, packets);
    return carries;
}

ULONG UsbTransport::StreamFormats(IsochStreamFormat* formats, ULONG room)
{
    SpinLockGuard guard(mStreamsLock);
    ULONG count = 0;
    for (ULONG i = 0; i < mStreamCount; ++i)
    {
        const StreamRecord* stream = mStreams[i];
        if (!stream->Info.IsAudioData)
            continue;
        if (count < room)
            formats[count] = FormatOf(stream);
        ++count;
    }
    return count;
}

// The frames a millisecond may carry on every stream that runs; 0 when none runs. Under
// StreamsLock, at a start.
ULONG UsbTransport::RunningCapacity() const
{
    ULONG capacity = 0;
    bool any = false;
    for (ULONG i = 0; i < mStreamCount; ++i)
    {
        const StreamRecord* stream = mStreams[i];
        if (!stream->Info.IsAudioData || !stream->Buffers[0])
            continue;
        ULONG own = MillisecondCapacity(stream);
        capacity = any && capacity < own ? capacity : own;
        any = true;
    }
    return capacity;
}
