#pragma once
// Keeps pace with the buffer switches in device time: steps tolvar-devhost's stepped clock and,
// after each step, waits for every half that has certainly been completed by then, so that each
// is handed back to the driver well before the device needs it again. A step is shorter than a
// quarter of a half (and at most a millisecond): the device never needs a half back within the
// step that completed it. Where the halves fall is learnt from the ones seen: a half seen at
// some step was completed by then, which bounds when the first one was; the tightest bound
// holds, and the first halves of a stream are awaited at every step to make it tight. A pedal
// whose clock runs slow makes a half come later than reckoned: the pacer waits a while of real
// time for it, then steps on without waiting until the next one comes. A buffer switch that holds
// its half (a host late by schedule) is let go once the clock went on by the hold's time.
#include "Programs/AsioHost/DeviceHostClock.h"

#include <cstdint>

class HostSession;

class SteppedPacer
{
public:
    SteppedPacer(DeviceHostClock& clock, HostSession& session) : mClock(clock), mSession(&session) {}

    // Paces `session` from now on (after a reset, the session of the driver made anew).
    void Restart(HostSession& session, double rate);
    void Restart(double rate);

    // A millisecond of device time, without waiting for a half (while the host has no stream).
    bool StepClock() { return Advance(kUnitsPerMs); }
    // One step; false when the device host stopped answering.
    bool Step();
    // Device time since the pacer started.
    double NowMs() const { return static_cast<double>(mNowUnits) / kUnitsPerMs; }

private:
    static constexpr long long kUnitsPerMs = 10000; // the clock counts 100 ns
    bool Advance(long long units);
    void WaitForDueHalves();

    DeviceHostClock& mClock;
    HostSession* mSession;
    long long mStepUnits = kUnitsPerMs;
    double mHalfUnits = 5 * kUnitsPerMs;
    long long mNowUnits = 0;
    double mFirstUnits = -1;
    uint64_t mBase = 0;
    uint64_t mLastSwitches = 0;
    long long mHeldUnits = 0; // the clock's steps since the buffer switch began to hold
    int mCloseLooks = 0;      // halves still to be seen with a wait at every step
    bool mBehind = false;     // the last wait ran out: no more until a half comes
};
