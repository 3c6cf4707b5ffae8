#pragma once
// The host's test signal: on output channel c, frame n carries a 24-bit value in the upper
// bits of the 32-bit sample, a step of an odd multiplier so that every value names its frame
// (and the channel) again. Sample for sample comparison then finds the latency from any one
// sample that came back.
#include <cstdint>

namespace TestSignal
{
constexpr uint32_t kMask = 0xFFFFFF;
constexpr uint32_t kStep = 0x9E3779; // odd: every frame of a 2^24-frame cycle differs
constexpr uint32_t kChannelOffset = 0x3C6EF3;

inline int32_t Sample(uint32_t channel, uint64_t frame)
{
    uint32_t value = static_cast<uint32_t>(frame * kStep + channel * kChannelOffset + 1) & kMask;
    return static_cast<int32_t>(value << 8);
}

// The frame (modulo 2^24) whose sample on `channel` is `sample`.
inline uint32_t FrameOf(uint32_t channel, int32_t sample)
{
    // The inverse of kStep modulo 2^24, by Newton's iteration.
    uint32_t inverse = kStep;
    for (int i = 0; i < 5; ++i)
        inverse *= 2 - kStep * inverse;
    uint32_t value = (static_cast<uint32_t>(sample) >> 8) - channel * kChannelOffset - 1;
    return (value * inverse) & kMask;
}
}
