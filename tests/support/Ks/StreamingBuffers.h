#pragma once
// What an ASIO host's driver hands the kernel driver to stream through: two halves per channel
// of 32-bit samples in memory the driver locks in place, and the two events that say a half
// is complete. An ASIO test host makes these and drives the StreamingPropertySet with them.
#include "Platform/Core/Handles.h"
#include "Streaming/Interface/PrivatePropertySets.h"

namespace TestSupport
{
// One VirtualAlloc block holding every half, zero-filled, channel-major.
class HalfBuffers
{
public:
    // At most MaxStreamingChannels channels.
    HalfBuffers(ULONG channels, ULONG framesPerHalf);
    ~HalfBuffers();
    HalfBuffers(const HalfBuffers&) = delete;
    HalfBuffers& operator=(const HalfBuffers&) = delete;

    bool Valid() const { return mBlock != nullptr; }
    ULONG Channels() const { return mChannels; }
    ULONG FramesPerHalf() const { return mFrames; }
    ULONG BytesPerHalf() const { return mFrames * 4; }
    int32_t* Half(ULONG channel, ULONG half) const;
    // InputBufferMap / OutputBufferMap: every half of these channels, the rest null.
    BufferMapData Map() const;

private:
    ULONG mChannels;
    ULONG mFrames;
    int32_t* mBlock;
};

// Two auto-reset events: one set when half 0 is complete, one when half 1 is.
class HalfEvents
{
public:
    HalfEvents();
    ~HalfEvents();
    HalfEvents(const HalfEvents&) = delete;
    HalfEvents& operator=(const HalfEvents&) = delete;

    // As StreamStart takes them.
    StreamStartData Start() const { return {mHalf[1], mHalf[0]}; }
    // The half whose event was set within `milliseconds` (half 0 first when both were),
    // taking its signal; -1 when neither was.
    int WaitHalf(DWORD milliseconds);
    // Whether the event of `half` was set within `milliseconds`, taking its signal.
    bool Wait(ULONG half, DWORD milliseconds);

private:
    HANDLE mHalf[2];
};
}
