#pragma once
// The per-channel sequence numbers of the framed protocol are 32 bits wide and wrap round:
// the number after 2147483647 is -2147483648, and comes after it. They are compared as serial
// numbers (the difference taken modulo 2^32, read as signed), which holds while the two lie
// less than 2^31 apart; a reliable channel's queue cap keeps what it compares far closer.
#include <cstdint>

// The number `steps` after `sequence`.
constexpr int32_t SequenceAfter(int32_t sequence, uint32_t steps = 1)
{
    return static_cast<int32_t>(static_cast<uint32_t>(sequence) + steps);
}

constexpr int32_t SequenceBefore(int32_t sequence, uint32_t steps = 1)
{
    return static_cast<int32_t>(static_cast<uint32_t>(sequence) - steps);
}

// How far `to` lies after `from`: positive when it comes after, negative when before, 0 for
// the same number.
constexpr int32_t SequenceDistance(int32_t from, int32_t to)
{
    return static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
}
