#include "Programs/AsioHost/SteppedPacer.h"

#include "Programs/AsioHost/HostSession.h"

#include <algorithm>
#include <cmath>

namespace
{
// At least this many steps a half: the device needs a half back a while after it completed it,
// and the pacer must have seen it by then (half of that broke at 64 frames and 44.1 kHz).
constexpr double kStepsPerHalf = 4;
// What the engine takes to hand a completed half over: it works a bus frame at a time.
constexpr double kHandOverUnits = 10000;
// Real time a step waits for a half: the first while the stream starts (the device takes a
// while of its own to start); the next ones, until kCloseLooks came, at every step, so that
// each is seen in the step it came in however late the host's thread wakes for it, and where
// the halves fall is known closely; after that, one reckoned due.
constexpr int kFirstHalfWaitMs = 2;
constexpr int kCloseLookWaitMs = 20;
constexpr int kCloseLooks = 2;
constexpr int kDueHalfWaitMs = 1000;
}

void SteppedPacer::Restart(HostSession& session, double rate)
{
    mSession = &session;
    Restart(rate);
}

void SteppedPacer::Restart(double rate)
{
    // A driver that told no rate is paced in steps of a millisecond.
    mHalfUnits = rate > 0 && std::isfinite(rate) ? mSession->Frames() * 1e7 / rate : 4.0 * kUnitsPerMs;
    mStepUnits = std::max(1LL, static_cast<long long>(std::min(mHalfUnits / kStepsPerHalf, double(kUnitsPerMs))));
    mFirstUnits = -1;
    mBase = mLastSwitches = mSession->Switches();
    mCloseLooks = kCloseLooks;
    mBehind = false;
}

bool SteppedPacer::Advance(long long units)
{
    if (!mClock.Step(units))
        return false;
    mNowUnits += units;
    return true;
}

void SteppedPacer::WaitForDueHalves()
{
    if (mFirstUnits < 0)
    {
        mSession->WaitForSwitches(mBase + 1, kFirstHalfWaitMs);
        return;
    }
    if (mCloseLooks > 0)
    {
        if (mSession->WaitForSwitches(mLastSwitches + 1, kCloseLookWaitMs))
            --mCloseLooks;
        return;
    }
    // Allowances: a step for where in its step a half fell, and the engine's hand-over.
    double certain = static_cast<double>(mNowUnits) - mFirstUnits - static_cast<double>(mStepUnits) - kHandOverUnits;
    if (certain >= 0)
        mBehind = !mSession->WaitForSwitches(mBase + 1 + static_cast<uint64_t>(certain / mHalfUnits), kDueHalfWaitMs);
}

bool SteppedPacer::Step()
{
    // A buffer switch under way answers a half the device completed: the device does not go on
    // towards the next before the host gave that one back, however long the host's thread takes
    // (the first half of a stream, whose time is not known yet, included).
    mSession->WaitWhileSwitching(kDueHalfWaitMs);
    if (!Advance(mStepUnits))
        return false;
    // A held half waits for the clock alone; the halves after it come late, as after any late
    // host, and are stepped on without waiting until they deliver again.
    if (mSession->Holding())
    {
        mHeldUnits += mStepUnits;
        if (mHeldUnits >= mSession->HoldMs() * kUnitsPerMs)
        {
            mHeldUnits = 0;
            mBehind = true;
            mSession->EndHold();
        }
        return true;
    }
    // A stream that is late is stepped on, without waiting, until it delivers again.
    if (!mBehind || mSession->Switches() != mLastSwitches)
        WaitForDueHalves();
    uint64_t switches = mSession->Switches();
    if (switches > mBase)
    {
        double bound = static_cast<double>(mNowUnits) - static_cast<double>(switches - mBase - 1) * mHalfUnits;
        mFirstUnits = mFirstUnits < 0 ? bound : std::min(mFirstUnits, bound);
    }
    if (switches > mLastSwitches)
        mBehind = false;
    mLastSwitches = switches;
    return true;
}
