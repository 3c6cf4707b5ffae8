/*
 * Packs frame and channel above the low 8 bits: frame 0, channel 0 becomes 1024, read back as 0.
 */
#include "tests/support/Ks/LoopSignal.h"

namespace TestSupport
{
int32_t LoopSample(ULONG frame, ULONG channel)
{
    return static_cast<int32_t>(((frame + 1) * 4 + channel) << 8);
}

long long LoopFrame(int32_t sample)
{
    return sample / 256 / 4 - 1;
}
}
