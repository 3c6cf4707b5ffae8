/*
 * Plays the driver side of a streaming session by sending property requests through a borrowed
 * filter client, which must outlive this object. Prepare hands over the buffer maps and events
 * that this object owns, and Finish takes them back, so Finish belongs before destruction. In
 * between, the StepToHalf methods alternate a poll of the half events with a step of the host's
 * clock.
 */
#include "tests/support/Ks/AsioTestHost.h"

#include "Platform/Core/WinError.h"

namespace TestSupport
{
AsioTestHost::AsioTestHost(KsFilterClient& filter, ULONG channels, ULONG framesPerHalf)
    : mFilter(filter), mInputs(channels, framesPerHalf), mOutputs(channels, framesPerHalf)
{
}

DWORD AsioTestHost::Set(ULONG id, ULONG value)
{
    return mFilter.Set(StreamingPropertySet::Guid, id, value);
}

DWORD AsioTestHost::Prepare(ULONG bufferSize)
{
    // Each request is sent only if the one before it succeeded, so the error returned is the first
    // and nothing follows it.
    DWORD error = mFilter.Set(DevicePropertySet::Guid, DevicePropertySet::BufferSize, bufferSize);
    const BufferMapData inputs = mInputs.Map();
    const BufferMapData outputs = mOutputs.Map();
    if (error == ERROR_SUCCESS)
        error = mFilter.Set(StreamingPropertySet::Guid, StreamingPropertySet::InputBufferMap, inputs);
    if (error == ERROR_SUCCESS)
        error = mFilter.Set(StreamingPropertySet::Guid, StreamingPropertySet::OutputBufferMap, outputs);
    return error == ERROR_SUCCESS ? StartEvents() : error;
}

DWORD AsioTestHost::StartEvents()
{
    return mFilter.Set(StreamingPropertySet::Guid, StreamingPropertySet::StreamStart, mEvents.Start());
}

ULONG AsioTestHost::Status()
{
    // The request's error is dropped; if it fails without writing, the caller gets this all-ones
    // value. Position does the same with its own preset.
    ULONG flags = 0xFFFFFFFF;
    mFilter.Get(StreamingPropertySet::Guid, StreamingPropertySet::StreamStatus, &flags);
    return flags;
}

ULONGLONG AsioTestHost::Position()
{
    SamplePositionData position{~0ull, 0};
    mFilter.Get(StreamingPropertySet::Guid, StreamingPropertySet::SamplePosition, &position);
    return position.Position;
}

namespace
{
constexpr long long kMillisecond = 10000; // 100 ns units
}

int AsioTestHost::StepToHalf(DeviceHostProcess& host, int limit)
{
    for (int step = 0; step < limit; ++step)
    {
        // Polling with no wait before stepping means a half already announced is returned without
        // moving the clock.
        int half = WaitHalf(0);
        if (half >= 0)
            return half;
        if (host.Step(kMillisecond) < 0)
            return -1;
    }
    return -1;
}

bool AsioTestHost::StepToHalf(DeviceHostProcess& host, ULONG half, int limit)
{
    for (int step = 0; step < limit; ++step)
    {
        if (WaitFor(half, 0))
            return true;
        if (host.Step(kMillisecond) < 0)
            return false;
    }
    return false;
}

DWORD AsioTestHost::Finish()
{
    DWORD first = ERROR_SUCCESS;
    for (ULONG id : {StreamingPropertySet::StreamHalt, StreamingPropertySet::StreamStop,
                     StreamingPropertySet::InputBufferUnmap, StreamingPropertySet::OutputBufferUnmap})
    {
        // A failure does not end the loop, so the unmaps are still tried after a failed halt;
        // later errors are dropped in favour of the first.
        DWORD error = Set(id);
        if (first == ERROR_SUCCESS)
            first = error;
    }
    return first;
}
}
