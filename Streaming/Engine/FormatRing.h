#pragma once
// A ChannelRing with one lane per channel group, the group list it was configured from and
// a table of the groups' runs of active channels, with the transfers that write or mix a
// client's channels into the ring at its write index. Like the ring, it takes no lock: the
// owner calls everything under its spin lock. Only SetChannelGroups and Release allocate or
// free; the transfers never do.
#include "Streaming/Engine/ChannelGroups.h"
#include "Streaming/Engine/ChannelRing.h"
#include "Streaming/Engine/RoutingMatrix.h"

class FormatRing : public ChannelRing
{
public:
    FormatRing(PoolAllocator* allocator, ULONG granularity);
    ~FormatRing() { Release(); }

    const ChannelGroupList& Groups() const { return mGroups; }
    // Every maximal run of active channels, groups in order, runs in channel order.
    const ChannelRun* RunTable() const { return mRunTable; }
    ULONG RunCount() const { return mRunCount; }

    // ChannelCount of group g, or 0 when there is no such lane.
    ULONG GroupChannelCount(ULONG group) const;
    // The global number of group g's first channel.
    ULONG ChannelOffsetOfGroup(ULONG group) const;
    ULONG ActiveChannelTotal() const;

    // Configures one lane per group (zero silence) and builds the run table. E_INVALIDARG
    // for more than 32 groups (groups and lanes unchanged, no run table); E_OUTOFMEMORY when
    // a lane or the run table cannot be had (the ring is then empty, with no groups).
    HRESULT SetChannelGroups(ULONG capacity, ULONG groupCount, const ChannelGroup* groups, ULONG guard);
    HRESULT AllocateRunTable(ULONG count);
    void FreeRunTable();
    // No run table and no lane buffer left.
    void Release();

    // Writes, or mixes, `channelCount` channels of the source groups (from sourceStartChannel)
    // onto the ring's active channels from ringStartChannel, pairing active channels in
    // order, and commits the frames. Absent source buffers leave their ring channels as they
    // were. Returns the first failure, else S_OK.
    HRESULT WriteGroups(ULONG frames, bool mix, ULONG ringStartChannel, const ChannelGroupList& source,
                        const BYTE* const* sourceBuffers, ULONG sourceStartChannel, ULONG channelCount,
                        ULONG sourceFrameOffset);
    // One run into one lane at the write index, wrapping to the lane start; the write index
    // does not move. E_INVALIDARG for an absent buffer, runs of different lengths or ranges,
    // a lane that does not exist, or more frames than the ring holds.
    HRESULT WriteRange(ULONG frames, bool mix, const ChannelRun& source, const BYTE* sourceBuffer,
                       ULONG sourceFrameOffset, const ChannelRun& ring);
    // Mixes the active source channels through the gain rows (row r: the r-th active source
    // channel; column k: the k-th active ring channel in run-table order) into the ring and
    // commits the frames.
    HRESULT MixGroups(ULONG frames, ULONG sourceFrameOffset, const ChannelGroupList& source,
                      const BYTE* const* sourceBuffers, ULONG sourceStartChannel, ULONG channelCount,
                      const MatrixRows& rows);
    // One source range through rows rowOffset onward into every active ring channel; the
    // write index does not move. S_FALSE (nothing mixed) for an absent buffer.
    HRESULT MixRange(ULONG frames, ULONG sourceFrameOffset, const ChannelRange& source, const BYTE* sourceBuffer,
                     ULONG rowOffset, const MatrixRows& rows);

private:
    // The frames from the write index up to the lane end, and those that wrap.
    void SplitAtWriteIndex(ULONG frames, ULONG* beforeWrap, ULONG* afterWrap) const;

    ChannelGroup mGroupSlots[kMaxLanes] = {};
    ChannelGroupList mGroups;
    ChannelRun* mRunTable = nullptr; // driver memory, owned
    ULONG mRunCount = 0;
};
