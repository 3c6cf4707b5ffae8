/*
 * Turns fader and pan positions into channel gains, and a gain back into a fader position. Both
 * fader directions read one table of segments, from the top going forwards and from the bottom
 * going back. FaderAndPanToGains joins the parts: one of the two pan laws fills both channel
 * gains, which are then scaled by the fader's gain.
 */
#include "Tesslink/Common/AudioGains.h"

#include <cmath>

namespace VX
{
namespace
{
constexpr double kSqrt2 = 1.4142135623730951;
constexpr float kSqrt2Float = 1.4142135f;
constexpr float kUnityPosition = 0.79527557f; // the float nearest to 101/127

bool InCentreWindow(float pan)
{
    return pan >= 0.4999f && pan < 0.50394f;
}

// One segment of the law: log2(gain) = slope x position - offset.
struct Segment
{
    double from; // the segment holds positions above this one
    double slope;
    double offset;
    float maxGain; // the gain at the next lower fader step, where the inverse switches
};

// From the top: n above 58, 35, 14 and 0.
constexpr Segment kSegments[] = {
    {0.4566929133858268, 4.884615384615385, 3.8846153846153846, 0.0f},
    {0.2755905511811024, 9.338235294117647, 5.882352941176471, 0.3096743f},
    {0.11023622047244094, 20.158730158730158, 8.88888888888889, 0.08887593f},
    {0.0, 52.91666666666667, 12.5, 0.007374018f},
};
}

float FaderPositionToGain(float position)
{
    // A narrow band around 101/127 gives exactly 1, which the rounded power could miss.
    if (position >= 0.79517555f && position <= 0.7953756f)
        return 1.0f;
    double x = position;
    for (const Segment& segment : kSegments)
        if (x > segment.from)
            return static_cast<float>(std::pow(2.0, segment.slope * x - segment.offset));
    return 0.0f;
}

float GainToFaderPosition(float gain)
{
    if (gain <= 0.0f)
        return 0.0f;
    if (gain == 1.0f)
        return kUnityPosition;
    double log2Gain = std::log2(static_cast<double>(gain));
    // Lowest segment first: the first whose top gain holds this one.
    for (int i = 3; i >= 1; --i)
    {
        const Segment& segment = kSegments[i];
        // Gain 0.25 has log2 -2: it exceeds 0.0074 and 0.0889 but not 0.3097, so the position is
        // (-2 + 5.8824) / 9.3382 = 0.4157, about n = 52.8.
        if (gain <= segment.maxGain)
        {
            double position = (log2Gain + segment.offset) / segment.slope;
            // Gains below 2^-12.5 would land at a negative position on the lowest segment.
            return position < 0.0 ? 0.0f : static_cast<float>(position);
        }
    }
    double position = (log2Gain + kSegments[0].offset) / kSegments[0].slope;
    return position > 1.0 ? 1.0f : static_cast<float>(position);
}

int EqualPowerPan(float pan, float& first, float& second)
{
    if (InCentreWindow(pan))
    {
        first = second = 1.0f;
    }
    else if (pan >= 0.9999f)
    {
        // The ends are set outright because the rounded cosine of pi/2 is not quite 0.
        first = 0.0f;
        second = kSqrt2Float;
    }
    else if (pan <= 0.0001f)
    {
        first = kSqrt2Float;
        second = 0.0f;
    }
    else
    {
        // Pan 0.25 gives 1.307 and 0.541, whose squares add up to 2, as they do at the centre.
        double angle = pan * 1.5707963267948966;
        first = static_cast<float>(std::cos(angle) * kSqrt2);
        second = static_cast<float>(std::sin(angle) * kSqrt2);
    }
    return 0;
}

int BalancePan(float pan, float& first, float& second)
{
    if (InCentreWindow(pan))
    {
        first = second = 1.0f;
    }
    else if (pan < 0.5f)
    {
        first = 1.0f;
        second = pan <= 0.0001f ? 0.0f : 2.0f * pan;
    }
    else
    {
        second = 1.0f;
        // Pan 0.75 leaves the first channel at 0.5.
        first = pan >= 0.9999f ? 0.0f : 2.0f * (1.0f - pan);
    }
    return 0;
}

int FaderAndPanToGains(float position, float pan, float& first, float& second, bool balance)
{
    float gain = FaderPositionToGain(position);
    if (balance)
        BalancePan(pan, first, second);
    else
        EqualPowerPan(pan, first, second);
    first *= gain;
    second *= gain;
    return 0;
}
}
