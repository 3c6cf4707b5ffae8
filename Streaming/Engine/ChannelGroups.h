#pragma once
// Channel groups: interleaved buffers of some channels in one sample layout, any of which
// may carry no data. A list of groups numbers its channels consecutively across the groups
// (global channel numbers). The queries are pure and callable at any IRQL.
#include "Streaming/Engine/SampleFormat.h"

struct ChannelGroup
{
    SampleFormat Format;
    ULONG ChannelCount;  // interleaved channels in the group's buffer, at most 32
    ULONG InactiveCount; // channels that carry no data: the set bits of InactiveMask
    ULONG InactiveMask;  // bit c: channel c carries no data; no bits at or above ChannelCount
};
static_assert(sizeof(ChannelGroup) == 16);

struct ChannelGroupList
{
    ULONG Count;
    const ChannelGroup* Groups;
};

// A maximal run of active channels of one group: the range within the group's frames, and
// the group (a ring's lane).
struct ChannelRun : ChannelRange
{
    ULONG GroupIndex;
};
static_assert(sizeof(ChannelRun) == 20);

constexpr ULONG kMaxGroupChannels = 32;

inline ULONG GroupBytesPerFrame(const ChannelGroup& group)
{
    return BytesPerSample(group.Format) * group.ChannelCount;
}

bool SameChannelGroup(const ChannelGroup& a, const ChannelGroup& b);
bool SameChannelGroupList(const ChannelGroupList& a, const ChannelGroupList& b);
// The group holding a global channel, with the channel's number within it; Count and offset
// 0 beyond the list.
ULONG FindChannelGroup(const ChannelGroupList& list, ULONG channel, ULONG* offset);
bool IsChannelActive(const ChannelGroup& group, ULONG channel);
bool IsListChannelActive(const ChannelGroupList& list, ULONG channel);
// The first active channel at or after `from`, or ChannelCount.
ULONG NextActiveChannel(const ChannelGroup& group, ULONG from);
// Consecutive active channels from `start`; 0 when it is not active.
ULONG ActiveRunLength(const ChannelGroup& group, ULONG start);
// The next run of active channels at or after `from`; false when there is none.
bool NextActiveRun(const ChannelGroup& group, ULONG from, ULONG* start, ULONG* length);
ULONG CountActiveRuns(const ChannelGroup& group);
ULONG CountAllActiveRuns(const ChannelGroupList& list);
ULONG ChannelTotal(const ChannelGroupList& list);
ULONG InactiveChannelTotal(const ChannelGroupList& list);
ULONG ActiveChannelTotal(const ChannelGroupList& list);
// The next run in the list from (*group, *position), moving on to later groups; sets both
// cursors to the run's start. False when the groups are used up.
bool NextRunInList(const ChannelGroupList& list, ULONG* group, ULONG* position, ULONG* length);
// The first group with an active channel and its lowest active channel; E_FAIL when none.
HRESULT FirstActiveChannel(const ChannelGroupList& list, ULONG* group, ULONG* channel);
// The next pair of runs of active channels, one in each list, from the four cursors (which
// move to the runs' starts); the length is the shorter run. The caller consumes n <= length
// channels and adds n to both positions. False when either list is used up.
bool NextCommonRun(const ChannelGroupList& source, const ChannelGroupList& destination, ULONG* sourceGroup,
                   ULONG* sourcePosition, ULONG* destinationGroup, ULONG* destinationPosition, ULONG* length);
// The same with every channel treated as active.
bool NextCommonSpan(const ChannelGroupList& source, const ChannelGroupList& destination, ULONG* sourceGroup,
                    ULONG* sourcePosition, ULONG* destinationGroup, ULONG* destinationPosition, ULONG* length);
void CopyChannelGroups(const ChannelGroup* from, ChannelGroup* to, ULONG count);
