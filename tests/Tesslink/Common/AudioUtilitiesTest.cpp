// Gain laws, buffer gains, the fade window and the microsecond scaling.
#include "Tesslink/Common/AudioBuffers.h"
#include "Tesslink/Common/AudioGains.h"
#include "Tesslink/Common/HighResolutionTimer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

namespace
{
using namespace VX;

TEST(GainLaws, FaderLawAndItsInverse)
{
    // Unity sits at step 101 of 127. The comparison is exact, so a fader at that step must leave
    // samples unchanged, not merely close.
    EXPECT_EQ(FaderPositionToGain(101.0f / 127.0f), 1.0f);
    EXPECT_FLOAT_EQ(FaderPositionToGain(1.0f), 2.0f);
    EXPECT_EQ(FaderPositionToGain(0.0f), 0.0f);
    // Positions below zero clamp to silence instead of extending the curve.
    EXPECT_EQ(FaderPositionToGain(-0.5f), 0.0f);
    // -40.1 dB at n = 14, where two segments meet.
    EXPECT_NEAR(20 * std::log10(FaderPositionToGain(14.0f / 127.0f)), -40.1, 0.05);

    // 0.79527557 is 101/127 as a float, so the inverse hits the unity step exactly too.
    EXPECT_EQ(GainToFaderPosition(1.0f), 0.79527557f);
    EXPECT_FLOAT_EQ(GainToFaderPosition(2.0f), 1.0f);
    // Gains beyond the curve clamp at both ends: 4.0 exceeds the top gain of 2.0 and gives 1,
    // while 1e-30 (-600 dB) gives 0.
    EXPECT_EQ(GainToFaderPosition(4.0f), 1.0f);
    EXPECT_EQ(GainToFaderPosition(1e-30f), 0.0f);
    EXPECT_EQ(GainToFaderPosition(0.0f), 0.0f);
    // The round trip allows 1e-5 for rounding in the two conversions.
    for (float n : {5.0f, 20.0f, 40.0f, 80.0f, 120.0f})
        EXPECT_NEAR(GainToFaderPosition(FaderPositionToGain(n / 127.0f)), n / 127.0f, 1e-5) << n;
}

// Equal power uses the angle pan x 90 degrees and scales by the square root of 2, so the centre is
// unity on both sides. At 0.25 the gains are about 1.307 and 0.541, whose squares still add up to
// 2.
TEST(GainLaws, PanLaws)
{
    float first = 0, second = 0;
    EqualPowerPan(0.5f, first, second);
    EXPECT_EQ(first, 1.0f);
    EXPECT_EQ(second, 1.0f);
    EqualPowerPan(0.25f, first, second);
    EXPECT_FLOAT_EQ(first, static_cast<float>(std::cos(M_PI / 8) * std::sqrt(2.0)));
    EXPECT_FLOAT_EQ(second, static_cast<float>(std::sin(M_PI / 8) * std::sqrt(2.0)));
    EqualPowerPan(0.0f, first, second);
    EXPECT_EQ(first, 1.4142135f);
    EXPECT_EQ(second, 0.0f);

    // Balance keeps the nearer side at unity and lowers only the other one linearly: at 0.25 the
    // second gain is 2 x 0.25 = 0.5.
    BalancePan(0.25f, first, second);
    EXPECT_EQ(first, 1.0f);
    EXPECT_EQ(second, 0.5f);
    BalancePan(1.0f, first, second);
    EXPECT_EQ(first, 0.0f);
    EXPECT_EQ(second, 1.0f);

    // Full fader gives 2.0 and balance 0.75 gives 0.5 and 1.0; their products are 1.0 and 2.0.
    FaderAndPanToGains(1.0f, 0.75f, first, second, /*balance*/ true);
    EXPECT_FLOAT_EQ(first, 1.0f);
    EXPECT_FLOAT_EQ(second, 2.0f);
}

// Both paths must equal the scalar product exactly, so the choice of path can never be heard.
// Inputs cross zero and differ per index, which exposes a shifted read.
TEST(BufferGains, VectorAndPlainPathsGiveTheSameProducts)
{
    alignas(16) float in[17], gains[17], vector[17], plain[17];
    for (int i = 0; i < 17; ++i)
    {
        in[i] = 0.1f * i - 0.7f;
        gains[i] = 1.5f - 0.05f * i;
    }
    MultiplyBuffer(vector, in, gains, 16);            // aligned, a multiple of 8
    MultiplyBuffer(plain + 1, in + 1, gains + 1, 12); // unaligned and 12: the loop
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(vector[i], in[i] * gains[i]);
    // Only elements 1 to 12 were written; the rest of the array is uninitialised and must not be
    // read.
    for (int i = 1; i < 13; ++i)
        EXPECT_EQ(plain[i], in[i] * gains[i]);

    alignas(16) float stereo[16], out[16], left[8], right[8];
    for (int i = 0; i < 16; ++i)
        stereo[i] = static_cast<float>(i + 1);
    for (int i = 0; i < 8; ++i)
    {
        left[i] = 0.5f;
        right[i] = static_cast<float>(i);
    }
    // The count is in frames, not samples: 8 frames cover 16 floats, with one gain per channel and
    // frame. Frame 3 holds 7 and 8 and becomes 3.5 and 24.
    MultiplyInterleavedStereo(out, stereo, left, right, 8);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(out[2 * i], stereo[2 * i] * 0.5f);
        EXPECT_EQ(out[2 * i + 1], stereo[2 * i + 1] * i);
    }
}

// Spans must be in ascending frame order, because the check takes the last one that starts at or
// before a frame.
struct FadeCase
{
    // The start is the first audible frame and the end the first silent one.
    int32_t windowStart, windowEnd;
    HRESULT result;
    // Per frame: 0 silent, 1 untouched, 2 fade-in ramp, 3 fade-out ramp.
    std::vector<std::pair<int32_t, int>> spans; // from this frame on
};

TEST(FadeWindow, SilencesOutsideTheWindowAndFadesItsEdges)
{
    constexpr int32_t kFrames = 100;
    const float fadeIn[5] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f};
    const float fadeOut[5] = {0.9f, 0.8f, 0.7f, 0.6f, 0.5f};
    // With window 10..90 and 5-frame ramps, frames 10 to 14 fade in, 85 to 89 fade out and 90 is
    // silent. A window wholly after the buffer returns 1, and edges outside the buffer produce no
    // ramp.
    const FadeCase cases[] = {
        {10, 90, 0, {{0, 0}, {10, 2}, {15, 1}, {85, 3}, {90, 0}}},
        {200, 300, 1, {{0, 0}}},
        {200, 90, 0, {{0, 1}, {85, 3}, {90, 0}}}, // inverted: silent from 90 on
        {-10, 200, 0, {{0, 1}}},
    };
    for (const FadeCase& c : cases)
    {
        // The fade works in place, so each case needs fresh buffers.
        std::vector<float> mono(kFrames, 2.0f), stereo(2 * kFrames, 2.0f);
        float* buffers[] = {mono.data()};
        float* stereoBuffers[] = {stereo.data()};
        EXPECT_EQ(ApplyFadeWindow(buffers, 1, 1, kFrames, c.windowStart, c.windowEnd, 5, fadeIn, 5, fadeOut), c.result);
        EXPECT_EQ(ApplyFadeWindow(stereoBuffers, 1, 2, kFrames, c.windowStart, c.windowEnd, 5, fadeIn, 5, fadeOut),
                  c.result);
        for (int32_t frame = 0; frame < kFrames; ++frame)
        {
            int kind = 0;
            for (const auto& span : c.spans)
                if (frame >= span.first)
                    kind = span.second;
            // Frame 87 of the first case uses fadeOut[87 - 85] = 0.7 and so expects 1.4. In stereo
            // the ramp advances per frame, so both channels share that gain.
            float expected = kind == 0   ? 0.0f
                             : kind == 1 ? 2.0f
                             : kind == 2 ? 2.0f * fadeIn[frame - c.windowStart]
                                         : 2.0f * fadeOut[frame - (c.windowEnd - 5)];
            ASSERT_EQ(mono[frame], expected) << c.windowStart << ".." << c.windowEnd << " frame " << frame;
            ASSERT_EQ(stereo[2 * frame], expected);
            ASSERT_EQ(stereo[2 * frame + 1], expected);
        }
    }
    std::vector<float> one(kFrames);
    float* withNull[] = {one.data(), nullptr};
    // Refused in turn are a null entry within the buffer count, a channel count of 3, and a null
    // buffer list.
    EXPECT_EQ(ApplyFadeWindow(withNull, 2, 1, kFrames, 10, 90, 0, nullptr, 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(ApplyFadeWindow(withNull, 1, 3, kFrames, 10, 90, 0, nullptr, 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(ApplyFadeWindow(nullptr, 1, 1, kFrames, 10, 90, 0, nullptr, 0, nullptr), E_INVALIDARG);
}

TEST(Microseconds, LongUptimesDoNotOverflow)
{
    constexpr int64_t kFrequency = 10'000'000;
    // Thirty days at 10 MHz: counter x 10^6 would pass 2^63.
    int64_t counter = 30LL * 86400 * kFrequency + 12'345'678;
    // The remaining 12,345,678 ticks are 1,234,567.8 microseconds; the fraction is cut off, not
    // rounded.
    EXPECT_EQ(CounterToMicroseconds(counter, kFrequency), 30LL * 86400 * 1'000'000 + 1'234'567);
    EXPECT_EQ(CounterToMicroseconds(3'579'545, 3'579'545), 1'000'000);

    HighResolutionTimer timer;
    timer.Start();
    int64_t before = GetMicroseconds();
    timer.Stop();
    // Only lower bounds are checked, since the real time spent between the calls is not
    // predictable and may be under one tick.
    EXPECT_GE(timer.GetElapsed(), 0);
    EXPECT_GE(GetMicroseconds(), before);
}
}
