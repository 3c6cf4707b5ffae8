/*
 * Multiplies float samples by gains and, built on that, silences and fades buffers at the edges of
 * a time window. ApplyFadeWindow works out which frames are silent and which lie under a ramp,
 * then passes frame ranges to SilenceFrames and ApplyRamp, which turn them into sample offsets and
 * skip empty ranges. The loops underneath choose the SSE path per call from the processor, the
 * alignment and the length.
 */
#include "Tesslink/Common/AudioBuffers.h"

#include "Tesslink/Common/ProcessorFeatures.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace VX
{
namespace
{
bool Aligned16(const void* pointer)
{
    return (reinterpret_cast<uintptr_t>(pointer) & 15) == 0;
}

void Silence(float* samples, uint32_t count)
{
#if defined(__SSE__)
    // The aligned stores fault on an address that is not a multiple of 16, and the loop writes 8
    // samples a turn with no tail, so other buffers and lengths take the plain fill.
    if (ProcessorHasSSE() && Aligned16(samples) && count % 8 == 0)
    {
        __m128 zero = _mm_setzero_ps();
        for (uint32_t i = 0; i < count; i += 8)
        {
            _mm_store_ps(samples + i, zero);
            _mm_store_ps(samples + i + 4, zero);
        }
        return;
    }
#endif
    std::fill(samples, samples + count, 0.0f);
}

// Frames [from, to) of one buffer times the ramp at frame - rampStart.
void ApplyRamp(float* buffer, uint32_t channels, int32_t from, int32_t to, const float* ramp, int32_t rampStart)
{
    if (from >= to)
        return;
    float* samples = buffer + static_cast<size_t>(from) * channels;
    // The ramp is entered where the range begins: with rampStart -10 and from 0 the first gain is
    // ramp[10]. That is 40 bytes on, so an aligned ramp then fails the alignment test and the
    // plain loop runs.
    const float* gains = ramp + (from - rampStart);
    uint32_t frames = static_cast<uint32_t>(to - from);
    if (channels == 2)
        MultiplyInterleavedStereo(samples, samples, gains, gains, frames);
    else
        MultiplyBuffer(samples, samples, gains, frames);
}

void SilenceFrames(float* buffer, uint32_t channels, int32_t from, int32_t to)
{
    if (from < to)
        Silence(buffer + static_cast<size_t>(from) * channels, static_cast<uint32_t>(to - from) * channels);
}
}

int MultiplyBuffer(float* out, const float* in, const float* gains, uint32_t count)
{
    if (count == 0)
        return 0;
#if defined(__SSE__)
    if (ProcessorHasSSE() && Aligned16(out) && Aligned16(in) && Aligned16(gains) && count % 8 == 0)
    {
        for (uint32_t i = 0; i < count; i += 8)
        {
            _mm_store_ps(out + i, _mm_mul_ps(_mm_load_ps(in + i), _mm_load_ps(gains + i)));
            _mm_store_ps(out + i + 4, _mm_mul_ps(_mm_load_ps(in + i + 4), _mm_load_ps(gains + i + 4)));
        }
        return 0;
    }
#endif
    for (uint32_t i = 0; i < count; ++i)
        out[i] = in[i] * gains[i];
    return 0;
}

int MultiplyInterleavedStereo(float* out, const float* in, const float* firstGains, const float* secondGains,
                              uint32_t frames)
{
    if (frames == 0)
        return 0;
#if defined(__SSE__)
    if (ProcessorHasSSE() && Aligned16(out) && Aligned16(in) && Aligned16(firstGains) && Aligned16(secondGains) &&
        frames % 4 == 0)
    {
        for (uint32_t i = 0; i < frames; i += 4)
        {
            __m128 first = _mm_load_ps(firstGains + i);
            __m128 second = _mm_load_ps(secondGains + i);
            __m128 low = _mm_unpacklo_ps(first, second);  // f0 s0 f1 s1
            __m128 high = _mm_unpackhi_ps(first, second); // f2 s2 f3 s3
            _mm_store_ps(out + 2 * i, _mm_mul_ps(_mm_load_ps(in + 2 * i), low));
            _mm_store_ps(out + 2 * i + 4, _mm_mul_ps(_mm_load_ps(in + 2 * i + 4), high));
        }
        return 0;
    }
#endif
    // The counter is tested before it is lowered, so frame 0 is still done and the unsigned value
    // does not wrap inside the body.
    for (uint32_t i = frames; i-- > 0;)
    {
        out[2 * i] = in[2 * i] * firstGains[i];
        out[2 * i + 1] = in[2 * i + 1] * secondGains[i];
    }
    return 0;
}

HRESULT ApplyFadeWindow(float** buffers, int32_t bufferCount, uint32_t channels, int32_t frames, int32_t windowStart,
                        int32_t windowEnd, int32_t fadeInLength, const float* fadeInRamp, int32_t fadeOutLength,
                        const float* fadeOutRamp)
{
    if ((channels != 1 && channels != 2) || bufferCount < 1 || !buffers)
        return E_INVALIDARG;
    int32_t fadeInEnd = windowStart + fadeInLength;
    int32_t fadeOutStart = windowEnd - fadeOutLength;
    bool inverted = windowStart > windowEnd;
    if (!inverted && fadeInEnd <= 0 && fadeOutStart >= frames)
        return 0; // the buffers lie wholly inside the window
    // An inverted window sounds before its end and after its start, so one test is enough: the
    // buffer lies either past the fade-in or ahead of the fade-out.
    if (inverted && (fadeInEnd <= 0 || fadeOutStart >= frames))
        return 0;
    bool missed = !inverted && (windowStart >= frames || windowEnd <= 0);
    if (inverted)
    {
        // Clamped to keep the silent range in the buffer: with 512 frames, start 600 and end -20
        // become 512 and 0, everything is silenced and the result is 1. An edge moved this way
        // also fails its fade test below.
        windowStart = std::min(windowStart, frames);
        if (windowEnd < 0)
        {
            fadeOutStart -= windowEnd;
            windowEnd = 0;
        }
    }
    bool wholeSilenced = missed || (inverted && windowEnd == 0 && windowStart == frames);
    for (int32_t b = 0; b < bufferCount; ++b)
    {
        float* buffer = buffers[b];
        if (!buffer)
            return E_INVALIDARG;
        if (missed)
        {
            SilenceFrames(buffer, channels, 0, frames);
            continue;
        }
        if (inverted)
        {
            SilenceFrames(buffer, channels, windowEnd, windowStart);
        }
        else
        {
            SilenceFrames(buffer, channels, 0, std::max(windowStart, 0));
            if (windowEnd < frames)
                SilenceFrames(buffer, channels, windowEnd, frames);
        }
        // A null ramp leaves a hard edge. Where the two fades overlap, the samples are multiplied
        // by both.
        if (fadeInRamp && windowStart < frames && fadeInEnd > 0)
            ApplyRamp(buffer, channels, std::max(windowStart, 0), std::min(frames, fadeInEnd), fadeInRamp, windowStart);
        // With windowEnd 30 and a fade of 100 frames, fadeOutStart is -70, so frames 0 to 29 take
        // ramp[70] to ramp[99].
        if (fadeOutRamp && fadeOutStart < frames && windowEnd > 0)
            ApplyRamp(buffer, channels, std::max(fadeOutStart, 0), std::min(frames, windowEnd), fadeOutRamp,
                      fadeOutStart);
    }
    return wholeSilenced ? 1 : 0;
}
}
