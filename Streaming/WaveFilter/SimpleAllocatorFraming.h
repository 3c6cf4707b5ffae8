#pragma once
// The allocator framing every streaming pin of the wave and MIDI filters asks for: one item,
// non-paged kernel memory, system memory and in-place modification as preferences only, two
// frames, byte alignment, frames of 64 to 8192 bytes.
#include "Platform/Ks/Ks.h"

extern const KSALLOCATOR_FRAMING_EX SimpleAllocatorFraming;
