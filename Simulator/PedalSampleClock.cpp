/*
 * Converts bus ticks into sample frames by counting from a base point, which moves at each change
 * of rate so that frames already counted stay counted.
 */
#include "Simulator/PedalSampleClock.h"

namespace
{
constexpr unsigned __int128 kMillion = 1000000;
}

PedalSampleClock::PedalSampleClock(ULONG ticksPerSecond, ULONG rate, LONG ppm)
    : mTicksPerSecond(ticksPerSecond), mRate(rate), mPpm(ppm)
{
}

void PedalSampleClock::Set(ULONGLONG tick, ULONG rate, LONG ppm)
{
    // Must come first: it counts up to this tick at the old rate and from the old base, both
    // replaced below.
    mBaseFrames = FramesBefore(tick);
    if (tick > mBaseTick)
        mBaseTick = tick;
    mRate = rate;
    mPpm = ppm;
}

ULONGLONG PedalSampleClock::FramesBefore(ULONGLONG tick) const
{
    // 8000 ticks at 8000 per second, 48000 Hz and 100 ppm make 48004.8 frames, answered as 48004.
    if (tick <= mBaseTick)
        return mBaseFrames;
    // Exact in 128 bits for any tick count a run can reach.
    unsigned __int128 scaled = static_cast<unsigned __int128>(tick - mBaseTick) * mRate *
                               static_cast<unsigned __int128>(static_cast<LONGLONG>(kMillion) + mPpm);
    return mBaseFrames + static_cast<ULONGLONG>(scaled / (kMillion * mTicksPerSecond));
}
