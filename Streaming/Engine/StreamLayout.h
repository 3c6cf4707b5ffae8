#pragma once
// One streaming configuration of the device: its channels and channel groups in both
// directions, its rates and the position constants the engine works with. The device model
// builds it from its product tables; the engine, the USB control layer and the stream hub
// each keep a copy by value. The tables it points to belong to the device model and live as
// long as the driver.
#include "Streaming/Engine/ChannelGroups.h"

struct StreamLayout
{
    ULONG LayoutId;                  // the device's layout index; kNoLayoutId = none
    ULONG OutputChannels;            // channels host to device
    ULONG PlaybackChannels;          // offered to the host's playback sources (matrix source rows); 0 = no audio
    const ULONG* OutputKinds;        // one kind code per output channel ('line')
    const WCHAR* const* OutputNames; // one name per output channel
    // The reserved words are the device model's values for the USB control layer; the
    // engine copies them and never reads them.
    ULONG OutputReserved;
    const ULONG* OutputReservedTables[3];
    ULONG OutputGroupCount;
    const ChannelGroup* OutputGroups;
    ULONG OutputReserved2;
    ULONG OutputReserved3;
    ULONG InputChannelsBeforeLoopback; // captured channels; groups beyond them carry the output back
    ULONG CaptureChannels;             // offered to capture clients, and the number of input meters
    const ULONG* InputKinds;
    const WCHAR* const* InputNames;
    ULONG InputReserved;
    const ULONG* InputReservedTables[3];
    ULONG InputGroupCount;
    const ChannelGroup* InputGroups;
    ULONG RateCount;                  // at most 4
    const ULONG* Rates;               // Hz
    const ULONG* PositionOffsets;     // frames, one per rate: how far ahead of the USB read clients write
    const ULONG* MinimumBufferFrames; // one per rate: the smallest client buffer
    ULONG MaximumBufferFrames;        // the largest client buffer
    ULONG SafetyMarginFrames;         // room a client write must leave before the USB read position
};

constexpr ULONG kNoLayoutId = 0xFFFFFFFF;
// Asks the engine to keep its current rate when the new layout lists it.
constexpr ULONG kKeepCurrentRate = 0xFFFFFFFF;

inline ChannelGroupList OutputGroupList(const StreamLayout& layout)
{
    return {layout.OutputGroupCount, layout.OutputGroups};
}

inline ChannelGroupList InputGroupList(const StreamLayout& layout)
{
    return {layout.InputGroupCount, layout.InputGroups};
}

// The last entry of the rate list, 0 when the layout has none.
inline ULONG HighestRate(const StreamLayout& layout)
{
    return layout.RateCount ? layout.Rates[layout.RateCount - 1] : 0;
}

// The first index of `rate` in the layout's rate list; false when it is not listed.
inline bool FindRate(const StreamLayout& layout, ULONG rate, ULONG* index)
{
    for (ULONG i = 0; i < layout.RateCount; ++i)
        if (layout.Rates[i] == rate)
        {
            *index = i;
            return true;
        }
    return false;
}
