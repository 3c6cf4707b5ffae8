#pragma once
// Pins as the tests' programs open them on a filter handle: a wave format asked of the
// filter's data intersection, and a pin made through the standard interface and medium.
#include "Platform/Base/KsAudioFormats.h"
#include "Platform/DeviceIo/KsPinHandles.h"

#include <cstddef>
#include <vector>

namespace TestSupport
{
// The format the filter's intersection makes on `pinId` for a client that takes up to
// `channels` channels of `minimumBits` to 32 bits at `minimumRate` to `maximumRate` Hz; false
// when the filter offers none. *returned: the bytes the filter answered.
bool IntersectWaveFormat(HANDLE filter, ULONG pinId, ULONG channels, ULONG minimumBits, ULONG minimumRate,
                         ULONG maximumRate, KSDATAFORMAT_WAVEFORMATEXTENSIBLE* format, DWORD* returned);
// What a program sends to open pin `pinId` through the standard interface and medium: the
// connection with `format` (`formatSize` bytes) after it, in one block.
std::vector<unsigned char> PinConnectBlock(ULONG pinId, const void* format, size_t formatSize);
// Pin `pinId` of `filter` made with `format` (`formatSize` bytes); nullptr when refused.
HANDLE CreateStreamingPin(HANDLE filter, ULONG pinId, const KSDATAFORMAT* format, ULONG formatSize, ACCESS_MASK access);
}
