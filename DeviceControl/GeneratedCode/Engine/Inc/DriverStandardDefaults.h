#pragma once
// The defaults of the driver's standard settings, by offset. The server's module and the
// client's generated one share them; only the buffer size range each starts from differs.
#include "ZIZizuzorir/Utilities/Storage/Variant.h"

#include <cstdint>

namespace VX
{
struct BufferSizeRange
{
    int32_t Minimum;
    int32_t Maximum;
    int32_t Step;
};

// Offsets: 0 buffer size, 1 its range, 2 sample rate, 3 rate list, 4 clock source, 5 clock
// source list, anything else the clock status.
void GetDriverStandardDefault(int32_t offset, const BufferSizeRange& range, Variant& value);
}
