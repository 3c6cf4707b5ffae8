/*
 * Provides the memory and events an ASIO test host streams through. HalfBuffers takes one block,
 * and Map hands out pointers into it, so the block must outlive the streaming; check Valid first.
 * HalfEvents then waits for the signals that a half is complete.
 */
#include "tests/support/Ks/StreamingBuffers.h"

#include "Platform/Core/Events.h"
#include "Platform/DeviceIo/VirtualMemory.h"
#include "Platform/Core/Waits.h"

#include <algorithm>

namespace TestSupport
{
// Two channels of 64 frames take 2 * 2 * 64 * 4 = 1024 bytes. mChannels is initialized first, so
// the size uses the capped count.
HalfBuffers::HalfBuffers(ULONG channels, ULONG framesPerHalf)
    : mChannels(std::min(channels, MaxStreamingChannels)), mFrames(framesPerHalf),
      mBlock(static_cast<int32_t*>(
          VirtualAlloc(nullptr, SIZE_T{mChannels} * 2 * framesPerHalf * 4, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE)))
{
}

HalfBuffers::~HalfBuffers()
{
    if (mBlock)
        VirtualFree(mBlock, 0, MEM_RELEASE);
}

int32_t* HalfBuffers::Half(ULONG channel, ULONG half) const
{
    // With 64 frames, channel 1, half 0 starts at sample (2 + 0) * 64 = 128.
    return mBlock + (SIZE_T{channel} * 2 + half) * mFrames;
}

BufferMapData HalfBuffers::Map() const
{
    BufferMapData map{};
    for (ULONG channel = 0; channel < mChannels; ++channel)
        for (ULONG half = 0; half < 2; ++half)
            map.Buffers[channel][half] = Half(channel, half);
    map.BytesPerHalf = BytesPerHalf();
    return map;
}

HalfEvents::HalfEvents()
{
    for (HANDLE& event : mHalf)
        event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

HalfEvents::~HalfEvents()
{
    for (HANDLE event : mHalf)
        CloseHandle(event);
}

int HalfEvents::WaitHalf(DWORD milliseconds)
{
    DWORD result = WaitForMultipleObjects(2, mHalf, FALSE, milliseconds);
    return result == WAIT_OBJECT_0 || result == WAIT_OBJECT_0 + 1 ? static_cast<int>(result - WAIT_OBJECT_0) : -1;
}

bool HalfEvents::Wait(ULONG half, DWORD milliseconds)
{
    // Only the low bit counts, so a running counter works: 5 waits for half 1.
    return WaitForSingleObject(mHalf[half & 1], milliseconds) == WAIT_OBJECT_0;
}
}
