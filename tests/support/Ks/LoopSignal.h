#pragma once
// The counting signal an ASIO test host plays into the simulated pedal's loop (its outputs
// looped back to its inputs), and how a captured sample is read back as the frame it was.
#include "Platform/Base/WinDef.h"

#include <cstdint>

namespace TestSupport
{
// The sample of `channel` in the played frame `frame`: every frame and channel distinct, never
// 0, and exact in 24 bits.
int32_t LoopSample(ULONG frame, ULONG channel);
// The played frame a captured sample of the first channel was; -1 for silence.
long long LoopFrame(int32_t sample);
}
