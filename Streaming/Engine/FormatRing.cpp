/*
 * Fills the lanes of a ChannelRing from buffers in a caller's own channel layout. SetChannelGroups
 * has to succeed first: it sizes one lane per group and builds a table of the runs of active
 * channels. WriteGroups then converts channel for channel, while MixGroups adds source channels
 * through matrix gains into the runs of that table. Both work at the current write index and
 * commit the frames once at the end, so the caller sets the index beforehand.
 */
#include "Streaming/Engine/FormatRing.h"

#include "Streaming/Engine/ChannelConversion.h"
#include "Streaming/Common/DriverMemory.h"

namespace
{
ULONG FrameBytes(const ChannelRange& range)
{
    return BytesPerSample(range.Format) * range.ChannelsPerFrame;
}

bool RangeFits(const ChannelRange& range)
{
    // Added in 64 bits, so a huge FirstChannel cannot wrap round and pass.
    return static_cast<ULONGLONG>(range.FirstChannel) + range.ChannelCount <= range.ChannelsPerFrame;
}

ChannelRun RunOf(const ChannelGroup& group, ULONG groupIndex, ULONG firstChannel, ULONG count)
{
    ChannelRun run;
    run.Format = group.Format;
    run.ChannelsPerFrame = group.ChannelCount;
    run.FirstChannel = firstChannel;
    run.ChannelCount = count;
    run.GroupIndex = groupIndex;
    return run;
}
}

FormatRing::FormatRing(PoolAllocator* allocator, ULONG granularity)
    : ChannelRing(allocator, granularity), mGroups{0, mGroupSlots}
{
}

ULONG FormatRing::GroupChannelCount(ULONG group) const
{
    return group < LaneCount() && group < mGroups.Count ? mGroupSlots[group].ChannelCount : 0;
}

ULONG FormatRing::ChannelOffsetOfGroup(ULONG group) const
{
    ULONG offset = 0;
    // Whole channel counts are added, inactive channels included: with groups of 8, 2 and 2, group
    // 2 starts at 10.
    for (ULONG g = 0; g < group && g < kMaxLanes; ++g)
        offset += GroupChannelCount(g);
    return offset;
}

ULONG FormatRing::ActiveChannelTotal() const
{
    // The leading :: picks the free function; the bare name would find this method.
    return ::ActiveChannelTotal(mGroups);
}

HRESULT FormatRing::SetChannelGroups(ULONG capacity, ULONG groupCount, const ChannelGroup* groups, ULONG guard)
{
    FreeRunTable();
    if (groupCount > kMaxLanes)
        return E_INVALIDARG;
    mGroups.Count = groupCount;
    CopyChannelGroups(groups, mGroupSlots, groupCount);

    ULONG laneBytes[kMaxLanes];
    for (ULONG g = 0; g < groupCount; ++g)
        laneBytes[g] = GroupBytesPerFrame(mGroupSlots[g]);
    const HRESULT configured = ConfigureWithZeroSilence(capacity, groupCount, laneBytes, guard);
    // Only groups that got a lane stay (an empty ring has none, and no group list has a lane
    // without a group).
    mGroups.Count = LaneCount() < groupCount ? LaneCount() : groupCount;
    if (FAILED(configured))
        return configured;
    // One marked group switches the whole ring to per-lane silence. This has to follow
    // ConfigureWithZeroSilence, which sets the ring's silence itself.
    for (ULONG g = 0; g < mGroups.Count; ++g)
        if (mGroupSlots[g].Format == kSampleLabel24BEMarked)
            UsePerLaneSilence();

    // Counted here and filled below by a second walk over the active runs; the two must agree, or
    // the entries would overrun the table.
    const HRESULT allocated = AllocateRunTable(CountAllActiveRuns(mGroups));
    if (FAILED(allocated))
    {
        Empty();
        mGroups.Count = 0;
        return allocated;
    }
    ULONG entry = 0;
    for (ULONG g = 0; g < mGroups.Count; ++g)
    {
        ULONG start;
        ULONG length;
        // Entries stand in group order with rising channels, which MixRange relies on for its
        // columns. A group of 4 whose channel 2 is inactive gives one run of channels 0 and 1 and
        // another of channel 3.
        for (ULONG from = 0; NextActiveRun(mGroupSlots[g], from, &start, &length); from = start + length)
            mRunTable[entry++] = RunOf(mGroupSlots[g], g, start, length);
    }
    return allocated;
}

HRESULT FormatRing::AllocateRunTable(ULONG count)
{
    FreeRunTable();
    if (count == 0)
        return S_OK;
    mRunTable = static_cast<ChannelRun*>(AllocateDriverMemory(static_cast<SIZE_T>(count) * sizeof(ChannelRun)));
    if (!mRunTable)
        return E_OUTOFMEMORY;
    // Set only once the memory is there, as MixRange goes by this count alone.
    mRunCount = count;
    return S_OK;
}

void FormatRing::FreeRunTable()
{
    FreeDriverMemory(mRunTable);
    mRunTable = nullptr;
    mRunCount = 0;
}

void FormatRing::Release()
{
    FreeRunTable();
    Empty();
    mGroups.Count = 0;
}

HRESULT FormatRing::WriteGroups(ULONG frames, bool mix, ULONG ringStartChannel, const ChannelGroupList& source,
                                const BYTE* const* sourceBuffers, ULONG sourceStartChannel, ULONG channelCount,
                                ULONG sourceFrameOffset)
{
    // Equal layouts with every channel active and taken from channel 0 need no conversion: Write
    // copies whole frames and commits them itself. Mixing cannot go this way, since Write
    // overwrites.
    if (!mix && SameChannelGroupList(source, mGroups) && sourceStartChannel == 0 && ringStartChannel == 0 &&
        channelCount == ChannelTotal(source) && InactiveChannelTotal(source) == 0 && InactiveChannelTotal(mGroups) == 0)
        return Write(sourceBuffers, sourceFrameOffset, frames);

    ULONG sourcePosition;
    ULONG ringPosition;
    ULONG sourceGroup = FindChannelGroup(source, sourceStartChannel, &sourcePosition);
    ULONG ringGroup = FindChannelGroup(mGroups, ringStartChannel, &ringPosition);
    HRESULT result = S_OK;
    ULONG length;
    // Each pass takes a stretch that is unbroken on both sides: one 8-channel source group onto
    // ring groups of 6 and 2 gives runs of 6 and 2. WriteRange leaves the write index alone, so
    // all runs start at the same frame.
    for (ULONG remaining = channelCount; remaining && NextCommonRun(source, mGroups, &sourceGroup, &sourcePosition,
                                                                    &ringGroup, &ringPosition, &length);)
    {
        const ULONG n = length < remaining ? length : remaining;
        // A null buffer is skipped but its channels are still counted, so the ones after it keep
        // their places.
        if (sourceBuffers[sourceGroup])
        {
            result = WriteRange(frames, mix, RunOf(source.Groups[sourceGroup], sourceGroup, sourcePosition, n),
                                sourceBuffers[sourceGroup], sourceFrameOffset,
                                RunOf(mGroupSlots[ringGroup], ringGroup, ringPosition, n));
            if (FAILED(result))
                break;
        }
        sourcePosition += n;
        ringPosition += n;
        remaining -= n;
    }
    // The frames are committed even after a failure, so that the ring stays in step with
    // its writer; a commit that does not fit is a failure of its own.
    const LONG committed = CommitWrite(WriteIndex(), frames, /*force*/ false);
    return FAILED(result) || committed >= 0 ? result : committed;
}

HRESULT FormatRing::WriteRange(ULONG frames, bool mix, const ChannelRun& source, const BYTE* sourceBuffer,
                               ULONG sourceFrameOffset, const ChannelRun& ring)
{
    // One frame of the ring stays free, so a full capacity of frames can never fit.
    if (!sourceBuffer || source.ChannelCount != ring.ChannelCount || !RangeFits(source) || !RangeFits(ring) ||
        ring.GroupIndex >= LaneCount() || frames >= Capacity())
        return E_INVALIDARG;
    ULONG beforeWrap;
    ULONG afterWrap;
    SplitAtWriteIndex(frames, &beforeWrap, &afterWrap);
    BYTE* atWriteIndex;
    BYTE* laneStart;
    ULONG bytesToEnd;
    ULONG bytesBefore;
    LaneSplit(ring.GroupIndex, WriteIndex(), &atWriteIndex, &bytesToEnd, &laneStart, &bytesBefore);

    const BYTE* s = sourceBuffer + static_cast<SIZE_T>(FrameBytes(source)) * sourceFrameOffset;
    const HRESULT result = ConvertChannelRange(beforeWrap, mix, source, s, ring, atWriteIndex, nullptr);
    if (afterWrap == 0)
        return result;
    return ConvertChannelRange(afterWrap, mix, source, s + static_cast<SIZE_T>(FrameBytes(source)) * beforeWrap, ring,
                               laneStart, nullptr);
}

HRESULT FormatRing::MixGroups(ULONG frames, ULONG sourceFrameOffset, const ChannelGroupList& source,
                              const BYTE* const* sourceBuffers, ULONG sourceStartChannel, ULONG channelCount,
                              const MatrixRows& rows)
{
    ULONG position;
    // Rows count the active source channels taken, from 0. Starting at channel 6 of groups of 8
    // and 2 with 4 channels to mix, the first group uses rows 0 and 1, the second rows 2 and 3.
    ULONG row = 0;
    ULONG remaining = channelCount;
    for (ULONG g = FindChannelGroup(source, sourceStartChannel, &position); g < source.Count && remaining;
         ++g, position = 0)
    {
        const ChannelGroup& group = source.Groups[g];
        ULONG start;
        ULONG length;
        for (ULONG from = position; remaining && NextActiveRun(group, from, &start, &length); from = start + length)
        {
            const ULONG n = length < remaining ? length : remaining;
            // With a null buffer nothing is added, yet its rows are counted, so later channels
            // keep their own gains.
            MixRange(frames, sourceFrameOffset, RunOf(group, g, start, n), sourceBuffers[g], row, rows);
            row += n;
            remaining -= n;
        }
    }
    const LONG committed = CommitWrite(WriteIndex(), frames, /*force*/ false);
    return committed < 0 ? committed : S_OK;
}

HRESULT FormatRing::MixRange(ULONG frames, ULONG sourceFrameOffset, const ChannelRange& source,
                             const BYTE* sourceBuffer, ULONG rowOffset, const MatrixRows& rows)
{
    if (!sourceBuffer)
        return S_FALSE;
    if (mRunCount == 0)
        return S_OK;
    if (frames >= Capacity())
        return E_INVALIDARG;
    ULONG beforeWrap;
    ULONG afterWrap;
    SplitAtWriteIndex(frames, &beforeWrap, &afterWrap);
    const BYTE* s1 = sourceBuffer + static_cast<SIZE_T>(FrameBytes(source)) * sourceFrameOffset;
    const BYTE* s2 = s1 + static_cast<SIZE_T>(FrameBytes(source)) * beforeWrap;

    HRESULT result = S_OK;
    ULONG column = 0;
    // No lane has this number, so the first entry fetches its addresses; after that they are
    // fetched only when the group changes.
    ULONG lane = kMaxLanes;
    BYTE* atWriteIndex = nullptr;
    BYTE* laneStart = nullptr;
    for (ULONG entry = 0; entry < mRunCount; ++entry)
    {
        const ChannelRun& run = mRunTable[entry];
        if (run.GroupIndex != lane)
        {
            ULONG bytesToEnd;
            ULONG bytesBefore;
            lane = run.GroupIndex;
            LaneSplit(lane, WriteIndex(), &atWriteIndex, &bytesToEnd, &laneStart, &bytesBefore);
        }
        result = MixThroughMatrix(beforeWrap, /*mix*/ true, rows, source, s1, rowOffset, run, atWriteIndex, column);
        if (afterWrap)
            result = MixThroughMatrix(afterWrap, /*mix*/ true, rows, source, s2, rowOffset, run, laneStart, column);
        // Columns count active channels over all runs, so a column means the same ring channel for
        // every source run.
        column += run.ChannelCount;
    }
    return result;
}

void FormatRing::SplitAtWriteIndex(ULONG frames, ULONG* beforeWrap, ULONG* afterWrap) const
{
    // Expects frames within the free space. With capacity 1000, write index 980 and read index
    // 500, 48 frames split into 20 up to the lane end and 28 from its start.
    ULONG contiguous;
    ULONG wrapped;
    WritableRegions(&contiguous, &wrapped);
    *beforeWrap = frames < contiguous ? frames : contiguous;
    *afterWrap = frames - *beforeWrap;
}
