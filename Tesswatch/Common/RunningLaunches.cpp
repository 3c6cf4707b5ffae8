/*
 * Keeps one record per key under one lock, so that checking a key and claiming it are a single
 * step.
 */
#include "Tesswatch/Common/RunningLaunches.h"

RunningLaunches::Claim RunningLaunches::Take(const std::u16string& key)
{
    std::lock_guard<std::mutex> hold(mLock);
    Runs& runs = mKeys[key];
    if (runs.Running)
        return Claim::Running;
    // With InARow at 3, a start 10 s after the last end is refused; End stays put, so 30 s after
    // it the count restarts at 1.
    bool soonAfter = runs.InARow > 0 && Clock::now() - runs.End < mWindow;
    if (soonAfter && runs.InARow >= kMostRepeats)
        return Claim::Repeating;
    runs.InARow = soonAfter ? runs.InARow + 1 : 1;
    runs.Running = true;
    return Claim::Claimed;
}

void RunningLaunches::Release(const std::u16string& key)
{
    std::lock_guard<std::mutex> hold(mLock);
    Runs& runs = mKeys[key];
    runs.Running = false;
    runs.End = Clock::now();
}
