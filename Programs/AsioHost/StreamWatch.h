#pragma once
// When a stream counts as stalled, one rule for device time and real time: no buffer switch
// for the quiet limit (kQuietLimitMs unless asked otherwise) once it has begun, or none in its
// first kStartLimitMs (starting takes the device a while of its own).
#include <cstdint>

class StreamWatch
{
public:
    static constexpr double kQuietLimitMs = 200;
    static constexpr double kStartLimitMs = 2000;

    explicit StreamWatch(double quietLimitMs = kQuietLimitMs) : mQuietLimitMs(quietLimitMs) {}

    // A stream (re)started at `nowMs` with `switches` delivered so far.
    void Restart(double nowMs, uint64_t switches)
    {
        mLastMs = nowMs;
        mSwitches = switches;
        mStarted = false;
    }
    // False once the stream has stalled.
    bool Observe(double nowMs, uint64_t switches)
    {
        if (switches > mSwitches)
        {
            mSwitches = switches;
            mLastMs = nowMs;
            mStarted = true;
        }
        return nowMs - mLastMs < (mStarted ? mQuietLimitMs : kStartLimitMs);
    }
    // When the last switch came (when the stream started, before its first).
    double LastSwitchMs() const { return mLastMs; }

private:
    double mQuietLimitMs;
    double mLastMs = 0;
    uint64_t mSwitches = 0;
    bool mStarted = false;
};
