/*
 * Converts audio frames between two lists of channel groups by one of two paths. When both lists
 * match and nothing has to be computed or left out, each group is copied whole. Otherwise a cursor
 * of group and position walks each list, and every pass converts the longest stretch that both
 * lists share. The cursors, the remaining channel count and the gain pointer advance together,
 * which keeps each gain with its channel.
 */
#include "Streaming/Engine/GroupConversion.h"

#include "Platform/Kernel/Pool.h"
#include "Streaming/Engine/ChannelConversion.h"

HRESULT ConvertGroupChannels(ULONG frames, ULONG channelCount, bool mix, bool runsOnly, const ChannelGroupList& source,
                             const BYTE* const* sourceBuffers, ULONG sourceStartChannel, ULONG sourceFrameOffset,
                             const ChannelGroupList& destination, BYTE* const* destinationBuffers,
                             ULONG destinationStartChannel, ULONG destinationFrameOffset, const Gain* gains)
{
    if (frames == 0)
        return S_OK;

    // A block copy moves whole frames, so it needs every channel from channel 0 with no mixing and
    // no gains. With runsOnly it also needs zero inactive channels, because the copy would
    // overwrite destination channels that the run walk leaves alone.
    if (SameChannelGroupList(source, destination) && sourceStartChannel == 0 && destinationStartChannel == 0 &&
        channelCount == ChannelTotal(source) && !mix && !gains && (!runsOnly || InactiveChannelTotal(source) == 0))
    {
        for (ULONG g = 0; g < source.Count; ++g)
        {
            if (!sourceBuffers[g] || !destinationBuffers[g])
                continue;
            const SIZE_T frameBytes = GroupBytesPerFrame(source.Groups[g]);
            RtlCopyMemory(destinationBuffers[g] + frameBytes * destinationFrameOffset,
                          sourceBuffers[g] + frameBytes * sourceFrameOffset, frameBytes * frames);
        }
        return S_OK;
    }

    ULONG sourcePosition;
    ULONG destinationPosition;
    ULONG sourceGroup = FindChannelGroup(source, sourceStartChannel, &sourcePosition);
    ULONG destinationGroup = FindChannelGroup(destination, destinationStartChannel, &destinationPosition);
    HRESULT result = S_OK;
    for (ULONG remaining = channelCount; remaining;)
    {
        ULONG length;
        const bool found = runsOnly ? NextCommonRun(source, destination, &sourceGroup, &sourcePosition,
                                                    &destinationGroup, &destinationPosition, &length)
                                    : NextCommonSpan(source, destination, &sourceGroup, &sourcePosition,
                                                     &destinationGroup, &destinationPosition, &length);
        // Running out of common channels before channelCount is reached is no error: what was
        // paired so far stands.
        if (!found)
            return result;
        // The last stretch is cut to what was asked for: with 4 channels remaining and a stretch
        // of 6, n is 4 and the loop ends.
        const ULONG n = length < remaining ? length : remaining;
        const ChannelGroup& from = source.Groups[sourceGroup];
        const ChannelGroup& to = destination.Groups[destinationGroup];
        if (sourceBuffers[sourceGroup] && destinationBuffers[destinationGroup])
        {
            const ChannelRange sourceRange{from.Format, from.ChannelCount, sourcePosition, n};
            const ChannelRange destinationRange{to.Format, to.ChannelCount, destinationPosition, n};
            result = ConvertChannelRange(frames, mix, sourceRange,
                                         sourceBuffers[sourceGroup] +
                                             static_cast<SIZE_T>(GroupBytesPerFrame(from)) * sourceFrameOffset,
                                         destinationRange,
                                         destinationBuffers[destinationGroup] +
                                             static_cast<SIZE_T>(GroupBytesPerFrame(to)) * destinationFrameOffset,
                                         gains);
            if (FAILED(result))
                return result;
        }
        // Both cursors advance even when a buffer was absent; otherwise the channels after it
        // would pair up wrongly.
        sourcePosition += n;
        destinationPosition += n;
        remaining -= n;
        // Gains are counted per paired channel, so inactive channels skipped under runsOnly use up
        // none.
        if (gains)
            gains += n;
    }
    return result;
}
