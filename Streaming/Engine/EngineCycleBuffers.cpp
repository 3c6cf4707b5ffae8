// The packet buffers the USB transport sends the output ring from.
#include "Streaming/Engine/AudioEngine.h"

#include "Streaming/Common/SpinLockGuard.h"
#include "Streaming/Engine/FormatRing.h"

namespace
{
// Packets are read by the transport straight from the ring unless their bytes cross one of
// these blocks; those are copied instead.
constexpr ULONG kPacketBlockBytes = 4096;
}

void AudioEngine::AcquireCycleBuffer(ULONG cycleId, ULONG frames, ULONG lane, BYTE** buffer, bool forceCopy,
                                     ULONG previousCycleId, ULONG framesSincePrevious)
{
    SpinLockGuard main(mMainLock);
    if (!HasStorageLocked())
    {
        *buffer = nullptr;
        return;
    }
    frames = frames ? frames : 1;
    lane = lane < mRing->LaneCount() ? lane : 0;

    ULONG position;
    if (mCycleId == kNoCycle)
    {
        position = mCyclePosition; // the first transfer after a start
        mCycleId = cycleId;
        mCycleFrames = frames;
    }
    else if (cycleId == mCycleId)
    {
        position = mCyclePosition;
        mCycleFrames = frames > mCycleFrames ? frames : mCycleFrames;
    }
    else if (static_cast<LONG>(cycleId - mCycleId) < 0)
    {
        // A stale transfer gets nothing, unless it is the cycle that arrived out of sequence.
        if (cycleId != mResyncCycleId)
        {
            *buffer = nullptr;
            return;
        }
        position = mResyncPosition;
    }
    else
    {
        if (previousCycleId == mCycleId)
            position = WrapLocked(mCyclePosition, mCycleFrames);
        else
        {
            // The transport skipped ahead: place the cycle it names as the previous one and
            // start this one after it.
            mResyncCycleId = previousCycleId;
            mResyncPosition = WrapLocked(mCyclePosition, framesSincePrevious);
            position = WrapLocked(mResyncPosition, framesSincePrevious);
        }
        mCycleId = cycleId;
        mCycleFrames = frames;
        mCyclePosition = position;
    }

    BYTE* first;
    ULONG firstLength;
    BYTE* second;
    ULONG secondLength;
    mRing->LaneRegions(lane, position, &first, &firstLength, &second, &secondLength, /*contiguousOnly*/ true,
                       /*asIfFull*/ true);
    const ULONG bytesPerFrame = mRing->BytesPerFrame(lane);
    const ULONG offset = position * bytesPerFrame;
    const ULONG length = frames * bytesPerFrame;
    const bool withinBlock = offset / kPacketBlockBytes == (offset + length - 1) / kPacketBlockBytes;
    if (!*buffer || (withinBlock && !forceCopy) || mPending.IsFull())
    {
        *buffer = first;
        return;
    }
    // The part beyond the lane end comes from its start.
    const ULONG head = length < firstLength ? length : firstLength;
    const ULONG rest = length - head < secondLength ? length - head : secondLength;
    mPending.Add(lane, first, head, rest ? second : nullptr, rest, *buffer);
}

void AudioEngine::ReleaseCycleBuffer(ULONG cycleId, ULONG frames, ULONG lane, BYTE* buffer)
{
    SpinLockGuard main(mMainLock);
    if (!HasStorageLocked())
        return;
    mPending.Remove(lane < mRing->LaneCount() ? lane : 0, buffer);
}

void AudioEngine::RefreshPendingLocked(ULONG position, ULONG frames)
{
    if (mPending.IsEmpty())
        return;
    const ULONG capacity = mRing->Capacity();
    frames = frames < capacity ? frames : capacity;
    const ULONG first = frames < capacity - position ? frames : capacity - position;
    const ULONG second = frames - first;
    for (ULONG lane = mRing->LaneCount(); lane-- > 0;)
    {
        BYTE* atPosition;
        ULONG bytesToEnd;
        BYTE* laneStart;
        ULONG bytesBefore;
        if (FAILED(mRing->LaneSplit(lane, position, &atPosition, &bytesToEnd, &laneStart, &bytesBefore)))
            continue;
        const SIZE_T bytesPerFrame = mRing->BytesPerFrame(lane);
        mPending.Refresh(lane, atPosition, first * bytesPerFrame, laneStart, second * bytesPerFrame);
    }
}
