#pragma once
// Conversion between two lists of channel groups held in separate buffers, as a wave
// stream uses it to copy captured frames into its client's buffers.
#include "Streaming/Engine/ChannelGroups.h"

// Converts `channelCount` channels from sourceStartChannel of the source list onto the
// destination list's channels from destinationStartChannel. With runsOnly, only channels
// active in both lists are paired, in order; otherwise every channel pairs with the next.
// Buffers are one base address per group (absent ones are skipped); frame offsets count
// from them; gains (or null) are one per channel converted. Returns the first failure of
// the conversion, else S_OK.
HRESULT ConvertGroupChannels(ULONG frames, ULONG channelCount, bool mix, bool runsOnly, const ChannelGroupList& source,
                             const BYTE* const* sourceBuffers, ULONG sourceStartChannel, ULONG sourceFrameOffset,
                             const ChannelGroupList& destination, BYTE* const* destinationBuffers,
                             ULONG destinationStartChannel, ULONG destinationFrameOffset, const Gain* gains);
