#pragma once
// The known signal on the pedal's inputs: on each channel a 24-bit counter that steps once per
// frame of the pedal's sample clock, left-justified in the 32-bit subslot, so that a test can
// tell every captured sample's frame and see any frame lost, repeated or damaged.
#include "Platform/Base/WinDef.h"

namespace PedalSignal
{
constexpr ULONG kChannelSpacing = 0x100000; // channels start this far apart on the counter

// Channel `channel` of the pedal's frame `index` (frames counted since the pedal's clock began).
constexpr int32_t Sample(ULONG channel, ULONGLONG index)
{
    return static_cast<int32_t>(static_cast<uint32_t>((index + 1 + channel * kChannelSpacing) & 0xFFFFFF) << 8);
}

// The frame index, modulo 2^24, whose sample on `channel` is `value`.
constexpr ULONG IndexOf(ULONG channel, int32_t value)
{
    return ((static_cast<uint32_t>(value) >> 8) - 1 - channel * kChannelSpacing) & 0xFFFFFF;
}
}
