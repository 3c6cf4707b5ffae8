/*
 * Finds which channels of interleaved buffer groups carry data, with bit masks inside one group
 * and a walk over the groups of a list. ActiveMask turns a group into a 32-bit mask, the run
 * searches scan it for set and clear bits, and the list functions repeat them group by group. No
 * state is kept between calls. Walkers such as NextRunInList and NextCommonRun hold their place in
 * cursors owned by the caller, who must advance them by what was consumed or get the same run
 * again.
 */
#include "Streaming/Engine/ChannelGroups.h"

#include <bit>

namespace
{
// Bits of the channels that exist and carry data.
ULONG ActiveMask(const ChannelGroup& group)
{
    // Shifting a 32-bit value by 32 is undefined, so a full group gets its mask directly. Six
    // channels with only channel 3 inactive give 0b111111 & ~0b001000 = 0b110111.
    const ULONG present = group.ChannelCount >= 32 ? 0xFFFFFFFFu : (1u << group.ChannelCount) - 1;
    return present & ~group.InactiveMask;
}

// Bits at and above `from` (none for from >= 32).
ULONG BitsFrom(ULONG from)
{
    return from >= 32 ? 0 : 0xFFFFFFFFu << from;
}
}

bool SameChannelGroup(const ChannelGroup& a, const ChannelGroup& b)
{
    return a.Format == b.Format && a.ChannelCount == b.ChannelCount && a.InactiveCount == b.InactiveCount &&
           a.InactiveMask == b.InactiveMask;
}

bool SameChannelGroupList(const ChannelGroupList& a, const ChannelGroupList& b)
{
    if (a.Count != b.Count)
        return false;
    // Groups are compared position by position, so the same groups in another order count as
    // different.
    for (ULONG g = 0; g < a.Count; ++g)
        if (!SameChannelGroup(a.Groups[g], b.Groups[g]))
            return false;
    return true;
}

ULONG FindChannelGroup(const ChannelGroupList& list, ULONG channel, ULONG* offset)
{
    // The running channel number is 64 bits wide so that adding up the counts cannot wrap. With
    // groups of 2, 0 and 6 channels, channel 3 passes the first two (end is 2 both times) and
    // lands in group 2 at offset 1.
    ULONGLONG first = 0;
    for (ULONG g = 0; g < list.Count; ++g)
    {
        const ULONGLONG end = first + list.Groups[g].ChannelCount;
        if (channel < end)
        {
            *offset = static_cast<ULONG>(channel - first);
            return g;
        }
        first = end;
    }
    *offset = 0;
    return list.Count;
}

bool IsChannelActive(const ChannelGroup& group, ULONG channel)
{
    // The test against 32 comes before the shift, which would be undefined for larger channel
    // numbers.
    return channel < group.ChannelCount && channel < 32 && !(group.InactiveMask & (1u << channel));
}

bool IsListChannelActive(const ChannelGroupList& list, ULONG channel)
{
    ULONG offset;
    const ULONG group = FindChannelGroup(list, channel, &offset);
    // The group index must be tested first: for a channel beyond the list it equals Count and must
    // not be used to index Groups.
    return group < list.Count && IsChannelActive(list.Groups[group], offset);
}

ULONG NextActiveChannel(const ChannelGroup& group, ULONG from)
{
    const ULONG candidates = ActiveMask(group) & BitsFrom(from);
    // An empty mask needs its own case because countr_zero(0) is 32, which is not the promised
    // ChannelCount in a smaller group.
    return candidates ? static_cast<ULONG>(std::countr_zero(candidates)) : group.ChannelCount;
}

ULONG ActiveRunLength(const ChannelGroup& group, ULONG start)
{
    if (!IsChannelActive(group, start))
        return 0;
    // Inactive channels and those past the group's end both stop the run.
    const ULONG stops = ~ActiveMask(group) & BitsFrom(start);
    // The lowest stop bit ends the run. With six channels and channel 3 inactive, start 0 stops at
    // bit 3 for a length of 3, and start 4 stops at bit 6 for a length of 2. No stop bit is left
    // only in a 32-channel group that is active up to its top.
    return stops ? static_cast<ULONG>(std::countr_zero(stops)) - start : group.ChannelCount - start;
}

bool NextActiveRun(const ChannelGroup& group, ULONG from, ULONG* start, ULONG* length)
{
    *start = NextActiveChannel(group, from);
    // When no run is left, start has already been set to ChannelCount, but length keeps its old
    // value.
    if (*start >= group.ChannelCount)
        return false;
    *length = ActiveRunLength(group, *start);
    return true;
}

ULONG CountActiveRuns(const ChannelGroup& group)
{
    ULONG runs = 0;
    ULONG start;
    ULONG length;
    // Each search resumes just behind the previous run, on an inactive channel or at the group's
    // end, so no run is counted twice.
    for (ULONG from = 0; NextActiveRun(group, from, &start, &length); from = start + length)
        ++runs;
    return runs;
}

ULONG CountAllActiveRuns(const ChannelGroupList& list)
{
    ULONG runs = 0;
    for (ULONG g = 0; g < list.Count; ++g)
        runs += CountActiveRuns(list.Groups[g]);
    return runs;
}

ULONG ChannelTotal(const ChannelGroupList& list)
{
    ULONG total = 0;
    for (ULONG g = 0; g < list.Count; ++g)
        total += list.Groups[g].ChannelCount;
    return total;
}

ULONG InactiveChannelTotal(const ChannelGroupList& list)
{
    // Relies on InactiveCount matching the set bits of InactiveMask; the bits are not counted
    // again here.
    ULONG total = 0;
    for (ULONG g = 0; g < list.Count; ++g)
        total += list.Groups[g].InactiveCount;
    return total;
}

ULONG ActiveChannelTotal(const ChannelGroupList& list)
{
    ULONG total = 0;
    for (ULONG g = 0; g < list.Count; ++g)
        total += list.Groups[g].ChannelCount - list.Groups[g].InactiveCount;
    return total;
}

bool NextRunInList(const ChannelGroupList& list, ULONG* group, ULONG* position, ULONG* length)
{
    // The position only applies to the group it was set for, so it returns to 0 with each step to
    // the next group.
    for (; *group < list.Count; ++*group, *position = 0)
    {
        ULONG start;
        if (NextActiveRun(list.Groups[*group], *position, &start, length))
        {
            *position = start;
            return true;
        }
    }
    return false;
}

HRESULT FirstActiveChannel(const ChannelGroupList& list, ULONG* group, ULONG* channel)
{
    for (ULONG g = 0; g < list.Count; ++g)
    {
        // This decides by the counts, while the channel itself comes from the mask, so the two
        // must agree. The outputs stay untouched on E_FAIL.
        if (list.Groups[g].InactiveCount < list.Groups[g].ChannelCount)
        {
            *group = g;
            *channel = NextActiveChannel(list.Groups[g], 0);
            return S_OK;
        }
    }
    return E_FAIL;
}

bool NextCommonRun(const ChannelGroupList& source, const ChannelGroupList& destination, ULONG* sourceGroup,
                   ULONG* sourcePosition, ULONG* destinationGroup, ULONG* destinationPosition, ULONG* length)
{
    // Source and destination may split their channels differently. A source run of 6 against
    // destination groups of 2 and 4 active channels yields lengths 2 and then 4, provided the
    // caller adds each length to both positions.
    for (; *sourceGroup < source.Count; ++*sourceGroup, *sourcePosition = 0)
    {
        if (*destinationGroup >= destination.Count)
            return false;
        ULONG sourceStart;
        ULONG sourceLength;
        if (!NextActiveRun(source.Groups[*sourceGroup], *sourcePosition, &sourceStart, &sourceLength))
            continue;
        *sourcePosition = sourceStart;
        // The destination cursor moves on only when its group has no run left, so a long
        // destination run can serve several source runs in turn.
        for (; *destinationGroup < destination.Count; ++*destinationGroup, *destinationPosition = 0)
        {
            ULONG destinationStart;
            ULONG destinationLength;
            if (NextActiveRun(destination.Groups[*destinationGroup], *destinationPosition, &destinationStart,
                              &destinationLength))
            {
                *destinationPosition = destinationStart;
                *length = sourceLength < destinationLength ? sourceLength : destinationLength;
                return true;
            }
        }
    }
    return false;
}

bool NextCommonSpan(const ChannelGroupList& source, const ChannelGroupList& destination, ULONG* sourceGroup,
                    ULONG* sourcePosition, ULONG* destinationGroup, ULONG* destinationPosition, ULONG* length)
{
    for (; *sourceGroup < source.Count; ++*sourceGroup, *sourcePosition = 0)
    {
        if (*destinationGroup >= destination.Count)
            return false;
        const ULONG sourceCount = source.Groups[*sourceGroup].ChannelCount;
        // A group that is used up, or has no channels, is passed over, so a returned length is at
        // least 1.
        if (*sourcePosition >= sourceCount)
            continue;
        for (; *destinationGroup < destination.Count; ++*destinationGroup, *destinationPosition = 0)
        {
            const ULONG destinationCount = destination.Groups[*destinationGroup].ChannelCount;
            if (*destinationPosition < destinationCount)
            {
                const ULONG sourceSpan = sourceCount - *sourcePosition;
                const ULONG destinationSpan = destinationCount - *destinationPosition;
                *length = sourceSpan < destinationSpan ? sourceSpan : destinationSpan;
                return true;
            }
        }
    }
    return false;
}

void CopyChannelGroups(const ChannelGroup* from, ChannelGroup* to, ULONG count)
{
    // Copies upwards from index 0, so overlapping arrays come out right only when the target does
    // not start inside the source range above its beginning.
    for (ULONG g = 0; g < count; ++g)
        to[g] = from[g];
}
