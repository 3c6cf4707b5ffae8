#pragma once
// Gains applied to 32-bit float sample buffers, with an SSE path for aligned buffers whose
// length suits it and a plain loop otherwise; both give the same products.
#include "Platform/Base/WinDef.h"

#include <cstdint>

namespace VX
{
// out[i] = in[i] x gains[i] for i below count; out may be in.
int MultiplyBuffer(float* out, const float* in, const float* gains, uint32_t count);
// Interleaved stereo: out[2i] = in[2i] x firstGains[i], out[2i + 1] = in[2i + 1] x secondGains[i].
int MultiplyInterleavedStereo(float* out, const float* in, const float* firstGains, const float* secondGains,
                              uint32_t frames);
// Silences every buffer (frames frames of 1 or 2 interleaved channels) outside the window
// [windowStart, windowEnd) and fades its edges: fadeInRamp over the fadeInLength frames from
// windowStart, fadeOutRamp over the fadeOutLength frames up to windowEnd. A window whose start
// lies after its end is inverted: the silent part lies between end and start. 1 when the
// whole buffer was silenced, 0 otherwise; E_INVALIDARG for channels other than 1 or 2, no
// buffers, or a null buffer (the buffers before it already processed).
HRESULT ApplyFadeWindow(float** buffers, int32_t bufferCount, uint32_t channels, int32_t frames, int32_t windowStart,
                        int32_t windowEnd, int32_t fadeInLength, const float* fadeInRamp, int32_t fadeOutLength,
                        const float* fadeOutRamp);
}
