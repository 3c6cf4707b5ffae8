/*
 * Keeps a ring of frames split over several lanes, each with its own bytes per frame but sharing
 * one write and one read index. Configure allocates the lanes; data then enters through Write, or
 * by filling a lane directly and calling CommitWrite, and leaves through Read or AdvanceRead. One
 * frame stays free, so equal indices mean empty. Behind its last frame each lane repeats its first
 * mTail frames, which lets a reader run past the wrap in one piece; CommitWrite and SilenceLane
 * keep that mirror up to date. Nothing here locks, so callers must order their own access to the
 * indices.
 */
#include "Streaming/Engine/ChannelRing.h"

namespace
{
constexpr ULONG Min(ULONG a, ULONG b)
{
    return a < b ? a : b;
}

// Configure rejects a null width table, so the calls that only empty the ring pass this one.
constexpr ULONG OnesPerLane[ChannelRing::kMaxLanes] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                                       1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
}

ChannelRing::ChannelRing(PoolAllocator* allocator, ULONG granularity) : mAllocator(allocator), mGranularity(granularity)
{
    for (ULONG& bytes : mBytesPerFrame)
        bytes = 1;
}

// Sets the ring's size, reusing the present lanes where they are large enough. A bad lane count or
// null table returns E_FAIL with the ring unchanged, whereas a refused allocation leaves it empty.
HRESULT ChannelRing::Configure(ULONG capacity, ULONG laneCount, const ULONG* bytesPerFrame, ULONG guard)
{
    if (laneCount > kMaxLanes || !bytesPerFrame)
        return E_FAIL;
    // The mirror is one frame shorter than the guard. With capacity 8 and guard 4 it holds frames
    // 0 to 2 at positions 8 to 10, so even from position 7 four frames lie in one piece.
    guard = guard == 0 ? 1 : Min(guard, capacity);
    laneCount = laneCount == 0 ? 1 : laneCount;

    // With one frame kept free, a ring of a single frame could hold nothing, so it is treated as
    // empty and gives back its memory.
    if (capacity < 2)
    {
        FreeLanes(0);
        for (ULONG& bytes : mBytesPerFrame)
            bytes = 1;
        mLaneCount = 0;
        mCapacity = 0;
        mTail = 0;
        mWriteIndex = 0;
        mReadIndex = 0;
        return S_OK;
    }

    // Surplus lanes go first, since the loops below only look at the lanes still wanted.
    if (laneCount < mLaneCount)
        FreeLanes(laneCount);

    ULONG laneBytes[kMaxLanes];
    ULONG needed[kMaxLanes];
    bool reallocate = laneCount > mLaneCount;
    bool tooLarge = false;
    for (ULONG lane = 0; lane < laneCount; ++lane)
    {
        laneBytes[lane] = bytesPerFrame[lane] ? bytesPerFrame[lane] : 1;
        ULONGLONG bytes = static_cast<ULONGLONG>(laneBytes[lane]) * (static_cast<ULONGLONG>(capacity) + guard - 1);
        // Rounds up to a whole multiple of the granularity: 1000 bytes at a granularity of 4096
        // become 4096.
        if (mGranularity > 1)
            bytes = (bytes + mGranularity - 1) / mGranularity * mGranularity;
        tooLarge = tooLarge || bytes > 0xFFFFFFFFu;
        needed[lane] = static_cast<ULONG>(bytes);
        reallocate = reallocate || mAllocatedBytes[lane] < needed[lane];
    }

    if (reallocate)
    {
        // All lanes are released before the first new one is allocated, so the old contents are
        // lost even for lanes that were large enough.
        FreeLanes(0);
        for (ULONG lane = 0; lane < laneCount; ++lane)
        {
            // A lane beyond 4 GiB cannot be had any more than one the pool refuses.
            mLanes[lane] =
                tooLarge ? nullptr : static_cast<BYTE*>(mAllocator->Allocate(needed[lane], &mLaneHandles[lane]));
            if (!mLanes[lane])
            {
                mAllocatedBytes[lane] = 0;
                // Goes through the empty case above, which releases the lanes already obtained and
                // clears the sizes and indices.
                Configure(0, 1, OnesPerLane, 1);
                return E_OUTOFMEMORY;
            }
            mAllocatedBytes[lane] = needed[lane];
        }
    }

    mCapacity = capacity;
    mLaneCount = laneCount;
    mTail = guard - 1;
    for (ULONG lane = 0; lane < laneCount; ++lane)
    {
        mBytesPerFrame[lane] = laneBytes[lane];
        // Clears the whole allocation, mirror included, to zero bytes and not to the silence
        // pattern; Reset writes the pattern.
        RtlZeroMemory(mLanes[lane], mAllocatedBytes[lane]);
    }
    // The indices are the owner's to reset; they only must not point past a smaller ring.
    if (mWriteIndex >= capacity || mReadIndex >= capacity)
    {
        // Both indices go back together, because moving one alone would make the ring appear to
        // hold frames.
        mWriteIndex = 0;
        mReadIndex = 0;
    }
    return S_OK;
}

HRESULT ChannelRing::ConfigureWithZeroSilence(ULONG capacity, ULONG laneCount, const ULONG* bytesPerFrame, ULONG guard)
{
    // The silence mode is set before Configure runs and stays set even if that fails.
    mSilenceMode = FirstWord;
    mSilencePatterns[0][0] = 0;
    mSilencePatterns[0][1] = 0;
    return Configure(capacity, laneCount, bytesPerFrame, guard);
}

void ChannelRing::UsePerLaneSilence()
{
    // Patterns already in use per lane are kept. Coming from another mode they are cleared, since
    // lane 0's entry then holds the shared pattern.
    if (mSilenceMode == PerLanePattern)
        return;
    for (ULONG lane = 0; lane < kMaxLanes; ++lane)
        RtlZeroMemory(mSilencePatterns[lane], Min(mBytesPerFrame[lane], kSilencePatternBytes));
    mSilenceMode = PerLanePattern;
}

void ChannelRing::Empty()
{
    mSilenceMode = FirstWord;
    mSilencePatterns[0][0] = 0;
    mSilencePatterns[0][1] = 0;
    Configure(0, 1, OnesPerLane, 1);
}

void ChannelRing::Reset()
{
    mWriteIndex = 0;
    mReadIndex = 0;
    SilenceAll(0, mCapacity);
}

ULONG ChannelRing::Fill() const
{
    // With capacity 8, read index 6 and write index 3, the fill is 8 - 6 + 3 = 5 frames.
    return mWriteIndex >= mReadIndex ? mWriteIndex - mReadIndex : mCapacity - mReadIndex + mWriteIndex;
}

ULONG ChannelRing::FreeSpace(ULONG position) const
{
    if (mCapacity == 0)
        return 0;
    // A position inside the ring is measured as if writing were to start there; any other value
    // means the write index. One frame is held back in both cases.
    if (position < mCapacity)
        return position >= mReadIndex ? mCapacity - 1 + mReadIndex - position : mReadIndex - position - 1;
    return mCapacity - Fill() - 1;
}

ULONG ChannelRing::WritableRegions(ULONG* first, ULONG* second) const
{
    // The two lengths add up to the free space. With capacity 8, write index 6 and read index 3
    // they are 2 and 2. When the read index is 0, the last frame of the ring is the one held back,
    // because filling it would wrap the write index onto the read index and make a full ring look
    // empty.
    if (mCapacity == 0)
    {
        *first = 0;
        *second = 0;
    }
    else if (mWriteIndex < mReadIndex)
    {
        *first = mReadIndex - mWriteIndex - 1;
        *second = 0;
    }
    else if (mReadIndex == 0)
    {
        *first = mCapacity - mWriteIndex - 1;
        *second = 0;
    }
    else
    {
        *first = mCapacity - mWriteIndex;
        *second = mReadIndex - 1;
    }
    return mWriteIndex;
}

ULONG ChannelRing::ReadableRegions(ULONG* first, ULONG* second, bool contiguousOnly, bool asIfFull) const
{
    return Regions(mReadIndex, first, second, contiguousOnly, asIfFull);
}

ULONG ChannelRing::Regions(ULONG readIndex, ULONG* first, ULONG* second, bool contiguousOnly, bool asIfFull) const
{
    *first = 0;
    *second = 0;
    if (mCapacity == 0)
        return readIndex;
    // For asIfFull the end is the frame before the read index, giving capacity - 1 frames whatever
    // was really written.
    const ULONG end = asIfFull ? (readIndex == 0 ? mCapacity - 1 : readIndex - 1) : mWriteIndex;
    if (end < readIndex)
    {
        *first = mCapacity - readIndex;
        *second = end;
    }
    else
    {
        *first = end - readIndex;
    }
    // With capacity 8, tail 3, read index 6 and write index 5, the regions are first 2 and 5.
    // Folding 3 frames makes them 5 and 2, and the second then starts at frame 3. With
    // contiguousOnly set the split stays at the lane end.
    if (!contiguousOnly && *second)
    {
        // The mirror after the lane end continues the first region by up to tail frames.
        const ULONG folded = Min(mTail, *second);
        *first += folded;
        *second -= folded;
    }
    return readIndex;
}

HRESULT ChannelRing::LaneRegions(ULONG lane, ULONG position, BYTE** address1, ULONG* length1, BYTE** address2,
                                 ULONG* length2, bool contiguousOnly, bool asIfFull) const
{
    if (lane >= mLaneCount || position >= mCapacity)
        return E_FAIL;
    ULONG first;
    ULONG second;
    // Any second region left after folding begins at frame mTail, because the whole mirror has
    // been used by then; without folding it begins at the lane start.
    Regions(position, &first, &second, contiguousOnly, asIfFull);
    const ULONG bytes = mBytesPerFrame[lane];
    *address1 = FrameAddress(lane, position);
    *length1 = first * bytes;
    *address2 = second == 0 ? nullptr : contiguousOnly ? mLanes[lane] : FrameAddress(lane, mTail);
    *length2 = second * bytes;
    return S_OK;
}

HRESULT ChannelRing::LaneSplit(ULONG lane, ULONG position, BYTE** atPosition, ULONG* bytesToEnd, BYTE** laneStart,
                               ULONG* bytesBefore) const
{
    if (lane >= mLaneCount || position >= mCapacity)
        return E_FAIL;
    // The two byte counts together make up one capacity; the mirror is not included.
    const ULONG bytes = mBytesPerFrame[lane];
    *atPosition = FrameAddress(lane, position);
    *bytesToEnd = (mCapacity - position) * bytes;
    *laneStart = mLanes[lane];
    *bytesBefore = mCapacity * bytes - *bytesToEnd;
    return S_OK;
}

HRESULT ChannelRing::Write(const BYTE* const* sources, ULONG sourceOffset, ULONG frames)
{
    ULONG first;
    ULONG second;
    WritableRegions(&first, &second);
    // Checked before anything is copied, so a refused write leaves the lanes as they were.
    if (frames > FreeSpace(kAtWriteIndex) || frames > first + second)
        return E_INVALIDARG;
    if (frames == 0)
        return S_OK;
    const ULONG toEnd = Min(frames, mCapacity - mWriteIndex);
    for (ULONG lane = 0; lane < mLaneCount; ++lane)
    {
        // A lane without a source keeps its old bytes, yet the shared write index still moves past
        // them.
        if (!sources[lane])
            continue;
        const ULONG bytes = mBytesPerFrame[lane];
        const BYTE* source = sources[lane] + static_cast<SIZE_T>(sourceOffset) * bytes;
        RtlCopyMemory(FrameAddress(lane, mWriteIndex), source, static_cast<SIZE_T>(toEnd) * bytes);
        // The part beyond the ring's end goes to the lane start; without a wrap its length is 0.
        RtlCopyMemory(mLanes[lane], source + static_cast<SIZE_T>(toEnd) * bytes,
                      static_cast<SIZE_T>(frames - toEnd) * bytes);
    }
    // The copies above do not touch the mirror; the commit brings it up to date and moves the
    // index.
    const LONG committed = CommitWrite(mWriteIndex, frames, /*force*/ false);
    return committed < 0 ? committed : S_OK;
}

LONG ChannelRing::CommitWrite(ULONG position, ULONG frames, bool force)
{
    if (mCapacity == 0)
        return E_FAIL;
    const ULONG previous = mWriteIndex;
    // The new position has to be in place before the check, as FreeSpace measures from the write
    // index. A refusal puts the old one back.
    mWriteIndex = position % mCapacity;
    if (!force && frames > FreeSpace(kAtWriteIndex))
    {
        mWriteIndex = previous;
        return E_INVALIDARG;
    }
    const ULONG start = mWriteIndex;
    mWriteIndex = Advance(start, frames);
    // Runs after the index has moved, since MirrorWritten takes the end of the wrapped part from
    // mWriteIndex.
    if (mTail && frames)
        MirrorWritten(start, frames);
    return static_cast<LONG>(mWriteIndex);
}

LONG ChannelRing::Read(BYTE* const* destinations, ULONG destinationOffset, ULONG frames, bool unchecked,
                       bool silenceAfterRead)
{
    // The limit of capacity - 1 holds even for unchecked reads, because the copy below wraps only
    // once. It also turns away every read from an empty-configured ring, whose capacity is 0.
    if (frames >= mCapacity || (!unchecked && frames > Fill()))
        return E_INVALIDARG;
    if (frames == 0)
        return static_cast<LONG>(mReadIndex);
    const ULONG toEnd = Min(frames, mCapacity - mReadIndex);
    for (ULONG lane = 0; lane < mLaneCount; ++lane)
    {
        if (!destinations[lane])
            continue;
        const ULONG bytes = mBytesPerFrame[lane];
        BYTE* destination = destinations[lane] + static_cast<SIZE_T>(destinationOffset) * bytes;
        RtlCopyMemory(destination, FrameAddress(lane, mReadIndex), static_cast<SIZE_T>(toEnd) * bytes);
        RtlCopyMemory(destination + static_cast<SIZE_T>(toEnd) * bytes, mLanes[lane],
                      static_cast<SIZE_T>(frames - toEnd) * bytes);
    }
    return AdvanceRead(frames, silenceAfterRead, unchecked);
}

LONG ChannelRing::AdvanceRead(ULONG frames, bool silence, bool force)
{
    if (!force && frames > Fill())
        return E_INVALIDARG;
    if (mCapacity == 0)
        return 0;
    // Silencing comes before the index moves, while mReadIndex still names the first frame read.
    if (silence && frames)
        SilenceAll(mReadIndex, frames);
    mReadIndex = Advance(mReadIndex, frames);
    return static_cast<LONG>(mReadIndex);
}

void ChannelRing::SilenceLane(ULONG lane, ULONG start, ULONG frames)
{
    if (lane >= mLaneCount || start >= mCapacity)
        return;
    // One whole ring is the most there is to silence, so the wrapped part cannot run past start.
    frames = Min(frames, mCapacity);
    const ULONG bytes = mBytesPerFrame[lane];
    // Each silenced frame below the tail has a copy behind the lane end that must change too. With
    // capacity 8, tail 3, start 6 and 4 frames, this test fails, but the wrapped part below clears
    // copies 8 and 9 along with frames 6, 7, 0 and 1.
    if (start < mTail)
        FillSilence(lane, FrameAddress(lane, mCapacity + start),
                    static_cast<SIZE_T>(Min(frames, mTail - start)) * bytes);
    const ULONG toEnd = Min(frames, mCapacity - start);
    const ULONG wrapped = frames - toEnd;
    if (wrapped)
        FillSilence(lane, FrameAddress(lane, mCapacity), static_cast<SIZE_T>(Min(wrapped, mTail)) * bytes);
    FillSilence(lane, FrameAddress(lane, start), static_cast<SIZE_T>(toEnd) * bytes);
    FillSilence(lane, mLanes[lane], static_cast<SIZE_T>(wrapped) * bytes);
}

void ChannelRing::SilenceAll(ULONG start, ULONG frames)
{
    for (ULONG lane = 0; lane < mLaneCount; ++lane)
        SilenceLane(lane, start, frames);
}

void ChannelRing::SilenceOut(BYTE* const* destinations, ULONG destinationOffset, ULONG frames) const
{
    for (ULONG lane = 0; lane < mLaneCount; ++lane)
        if (BYTE* destination = destinations[lane])
            FillSilence(lane, destination + static_cast<SIZE_T>(destinationOffset) * mBytesPerFrame[lane],
                        static_cast<SIZE_T>(frames) * mBytesPerFrame[lane]);
}

// Maps an address back to its lane and frame and returns the byte offset within that frame. Mirror
// addresses fold onto the original: at capacity 8 with a tail of 3 and 4 bytes per frame, byte 38
// is frame 9, reported as frame 1 with offset 2.
LONG ChannelRing::Locate(const BYTE* address, ULONG* frame, ULONG* lane) const
{
    for (ULONG l = 0; l < mLaneCount; ++l)
    {
        const BYTE* start = mLanes[l];
        const SIZE_T bytes = mBytesPerFrame[l];
        if (address < start || address >= start + (static_cast<SIZE_T>(mCapacity) + mTail) * bytes)
            continue;
        const SIZE_T offset = static_cast<SIZE_T>(address - start);
        *frame = static_cast<ULONG>(offset / bytes % mCapacity);
        *lane = l;
        return static_cast<LONG>(offset % bytes);
    }
    return E_FAIL;
}

ULONG ChannelRing::Advance(ULONG index, ULONG frames) const
{
    // Added in 64 bits so the sum cannot wrap. Callers must have ruled out a capacity of 0, which
    // would reach the division.
    ULONGLONG next = static_cast<ULONGLONG>(index) + frames;
    if (next >= mCapacity)
        next -= mCapacity;
    // Only a forced step of more than a whole ring needs the division.
    if (next >= mCapacity)
        next %= mCapacity;
    return static_cast<ULONG>(next);
}

void ChannelRing::FreeLanes(ULONG firstLane)
{
    // Runs to kMaxLanes and not mLaneCount, because a failed Configure may have allocated lanes
    // beyond the old count. Clearing the pointers makes a repeated call harmless.
    for (ULONG lane = firstLane; lane < kMaxLanes; ++lane)
    {
        if (mLanes[lane])
            mAllocator->Free(mLanes[lane], mLaneHandles[lane]);
        mLanes[lane] = nullptr;
        mLaneHandles[lane] = nullptr;
        mAllocatedBytes[lane] = 0;
    }
}

void ChannelRing::MirrorWritten(ULONG start, ULONG frames)
{
    // Frames 0 to tail - 1 that were just written: those at start positions below the tail,
    // and the wrapped part at the lane start (all of the tail after a forced whole-ring step).
    ULONG low = 0;
    ULONG high = 0;
    if (frames >= mCapacity)
    {
        high = mTail;
    }
    else
    {
        if (start < mTail)
        {
            low = start;
            high = Min(mTail, start + frames);
        }
        // A write that wraps has reached the lane start, so copying begins at 0. With capacity 8,
        // tail 3, start 6 and 4 frames, the write index is now 2, and frames 0 and 1 go to
        // positions 8 and 9.
        if (static_cast<ULONGLONG>(start) + frames > mCapacity)
        {
            low = 0;
            high = high > Min(mTail, mWriteIndex) ? high : Min(mTail, mWriteIndex);
        }
    }
    // Nothing below the tail was written, so the mirror still matches.
    if (high <= low)
        return;
    for (ULONG lane = 0; lane < mLaneCount; ++lane)
        RtlCopyMemory(FrameAddress(lane, mCapacity + low), FrameAddress(lane, low),
                      static_cast<SIZE_T>(high - low) * mBytesPerFrame[lane]);
}

void ChannelRing::FillSilence(ULONG lane, BYTE* destination, SIZE_T length) const
{
    if (length == 0)
        return;
    const BYTE* pattern = mSilencePatterns[0];
    switch (mSilenceMode)
    {
    case PerLanePattern:
    {
        // Only whole units are written, so a remainder shorter than the unit would stay as it was.
        const SIZE_T unit = Min(mBytesPerFrame[lane], kSilencePatternBytes);
        for (SIZE_T done = 0; done + unit <= length; done += unit)
            RtlCopyMemory(destination + done, mSilencePatterns[lane], unit);
        break;
    }
    case FirstByte:
        for (SIZE_T i = 0; i < length; ++i)
            destination[i] = pattern[0];
        break;
    case FirstWord:
        if (pattern[0] == pattern[1])
        {
            // The usual zero word: one plain fill.
            for (SIZE_T i = 0; i < length; ++i)
                destination[i] = pattern[0];
            break;
        }
        for (SIZE_T i = 0; i + 1 < length; i += 2)
        {
            destination[i] = pattern[0];
            destination[i + 1] = pattern[1];
        }
        // An odd length ends on the first byte of the pair, so 5 bytes become A B A B A.
        if (length % 2)
            destination[length - 1] = pattern[0];
        break;
    default:
    {
        // In the remaining modes the mode value itself is the pattern length in bytes, capped at
        // kSilencePatternBytes, and the last copy is cut to fit.
        const SIZE_T unit = Min(mSilenceMode, kSilencePatternBytes);
        for (SIZE_T done = 0; done < length; done += unit)
            RtlCopyMemory(destination + done, pattern, length - done < unit ? length - done : unit);
        break;
    }
    }
}
