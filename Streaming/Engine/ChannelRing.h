#pragma once
// A multichannel ring of frames: one lane (a contiguous buffer of interleaved frames) per
// channel group. One frame always stays free, so the fill level is (write - read) mod
// capacity. The first `tail` frames of every lane are mirrored after its end, so that any
// run of up to tail + 1 frames is contiguous in memory wherever it starts.
//
// No lock of its own: the owner calls every operation under its spin lock, at
// DISPATCH_LEVEL. Only Configure and Empty allocate or free, through the owner's allocator.
#include "Streaming/Engine/PoolAllocator.h"

class ChannelRing
{
public:
    static constexpr ULONG kMaxLanes = 32;
    static constexpr ULONG kSilencePatternBytes = 128;
    // Passed as a position to FreeSpace: the free space behind the current write index.
    static constexpr ULONG kAtWriteIndex = 0xFFFFFFFF;

    // The allocator is not owned and must outlive the ring. Lane sizes are rounded up to a
    // multiple of `granularity` when it is above 1.
    ChannelRing(PoolAllocator* allocator, ULONG granularity);
    ~ChannelRing() { Empty(); }
    ChannelRing(const ChannelRing&) = delete;
    ChannelRing& operator=(const ChannelRing&) = delete;

    // Gives every lane room for capacity + guard - 1 frames and zeroes it; keeps the buffers
    // when they are large enough and no lane is added. A capacity below 2 leaves the ring
    // empty. E_FAIL (no change) for more than 32 lanes or no size list; E_OUTOFMEMORY (ring
    // empty) when a buffer cannot be had. Owners call Reset afterwards.
    HRESULT Configure(ULONG capacity, ULONG laneCount, const ULONG* bytesPerFrame, ULONG guard);
    // Configure with silence of zero bytes.
    HRESULT ConfigureWithZeroSilence(ULONG capacity, ULONG laneCount, const ULONG* bytesPerFrame, ULONG guard);
    // Silence becomes each lane's own one-frame pattern (zero).
    void UsePerLaneSilence();
    // No buffer left allocated.
    void Empty();
    // Indices 0 and every lane silent.
    void Reset();

    ULONG LaneCount() const { return mLaneCount; }
    ULONG Capacity() const { return mCapacity; }
    ULONG Tail() const { return mTail; }
    ULONG WriteIndex() const { return mWriteIndex; }
    ULONG ReadIndex() const { return mReadIndex; }
    // 0 for a lane out of range.
    ULONG BytesPerFrame(ULONG lane) const { return lane < mLaneCount ? mBytesPerFrame[lane] : 0; }

    ULONG Fill() const;
    // Frames that can be written from `position` before reaching the read index (less the
    // frame that stays free); kAtWriteIndex (or any position beyond the ring) measures from
    // the write index. 0 for a ring without storage.
    ULONG FreeSpace(ULONG position) const;
    // The writable frames from the write index up to the lane end and from the lane start;
    // returns the write index.
    ULONG WritableRegions(ULONG* first, ULONG* second) const;
    // The readable frames from the read index up to the lane end and from the lane start
    // (as if full: up to the frame before the read index). Unless contiguousOnly, the wrapped
    // part is folded into the first region as far as the tail mirror reaches. Returns the
    // read index.
    ULONG ReadableRegions(ULONG* first, ULONG* second, bool contiguousOnly, bool asIfFull) const;
    // ReadableRegions from `position` in one lane, in bytes and addresses. E_FAIL when the
    // lane or the position is out of range.
    HRESULT LaneRegions(ULONG lane, ULONG position, BYTE** address1, ULONG* length1, BYTE** address2, ULONG* length2,
                        bool contiguousOnly, bool asIfFull) const;
    // The lane split at `position`: its address and the bytes from there to the end of the
    // capacity, and the lane start with the bytes before the position. E_FAIL out of range.
    HRESULT LaneSplit(ULONG lane, ULONG position, BYTE** atPosition, ULONG* bytesToEnd, BYTE** laneStart,
                      ULONG* bytesBefore) const;

    // Copies `frames` frames into every lane whose source is not null (from source +
    // sourceOffset frames) at the write index and commits them. E_INVALIDARG when they do
    // not fit.
    HRESULT Write(const BYTE* const* sources, ULONG sourceOffset, ULONG frames);
    // Moves the write index to `position` (mod capacity), then on by `frames`, mirroring
    // the written frames that fall into the tail. Unless forced, frames beyond the free space
    // give E_INVALIDARG and leave the index as it was. Returns the new write index, or E_FAIL
    // for a ring without storage.
    LONG CommitWrite(ULONG position, ULONG frames, bool force);
    // Copies `frames` frames out of every lane whose destination is not null and releases
    // them. E_INVALIDARG for frames >= capacity or (unless unchecked) above the fill level.
    // Returns the new read index.
    LONG Read(BYTE* const* destinations, ULONG destinationOffset, ULONG frames, bool unchecked, bool silenceAfterRead);
    // Releases frames (silencing them first when asked). E_INVALIDARG above the fill level
    // unless forced. Returns the new read index.
    LONG AdvanceRead(ULONG frames, bool silence, bool force);
    // Silences frames from `start`, wrapping at the end, mirror included. Out-of-range lanes
    // and starts are ignored.
    void SilenceLane(ULONG lane, ULONG start, ULONG frames);
    void SilenceAll(ULONG start, ULONG frames);
    // Silences `frames` frames of every destination that is not null (from destinationOffset
    // frames), laid out as the lanes: what a reader was owed and will not get.
    void SilenceOut(BYTE* const* destinations, ULONG destinationOffset, ULONG frames) const;
    // The lane and frame an address lies in (mirror frames count as their originals);
    // returns the byte within the frame, or E_FAIL when no lane holds the address.
    LONG Locate(const BYTE* address, ULONG* frame, ULONG* lane) const;

private:
    enum SilenceMode : ULONG
    {
        PerLanePattern = 0, // each lane repeats its own one-frame pattern
        FirstByte = 1,      // every byte is lane 0's first pattern byte
        FirstWord = 2,      // lane 0's first 16-bit word; larger modes repeat its first n bytes
    };

    ULONG Regions(ULONG readIndex, ULONG* first, ULONG* second, bool contiguousOnly, bool asIfFull) const;
    ULONG Advance(ULONG index, ULONG frames) const;
    void FreeLanes(ULONG firstLane);
    void MirrorWritten(ULONG start, ULONG frames);
    void FillSilence(ULONG lane, BYTE* destination, SIZE_T length) const;
    BYTE* FrameAddress(ULONG lane, ULONG frame) const
    {
        return mLanes[lane] + static_cast<SIZE_T>(frame) * mBytesPerFrame[lane];
    }

    ULONG mLaneCount = 0;
    BYTE* mLanes[kMaxLanes] = {};
    PVOID mLaneHandles[kMaxLanes] = {};
    ULONG mBytesPerFrame[kMaxLanes]; // 1 for lanes not in use
    ULONG mCapacity = 0;             // frames
    ULONG mAllocatedBytes[kMaxLanes] = {};
    ULONG mTail = 0; // frames mirrored after the end of every lane
    PoolAllocator* mAllocator;
    ULONG mGranularity;    // bytes
    ULONG mWriteIndex = 0; // frames, below the capacity
    ULONG mReadIndex = 0;  // frames, below the capacity
    BYTE mSilencePatterns[kMaxLanes][kSilencePatternBytes] = {};
    ULONG mSilenceMode = FirstWord;
};
