#pragma once
// The time-out of one wait, measured on the wait clock (see WaitClock.h). For the
// substitutes' own waits: they poll descriptors with PollTimeout() and, under virtual time,
// add WakeDescriptor() to the poll set, which becomes readable when the deadline has passed.
#include "Platform/Base/WinDef.h"

#include <cstdint>

namespace Platform
{
class WaitDeadline
{
public:
    // A time of the wait clock (WaitClockMilliseconds).
    struct At
    {
        int64_t milliseconds;
    };

    // INFINITE (0xFFFFFFFF) never expires; 0 is expired at once.
    explicit WaitDeadline(DWORD milliseconds);
    // Expires when the wait clock reaches `due` (never for a negative one); a due time already
    // passed is expired at once. A caller that read the clock to work out `due` loses no time
    // that passes before the wait.
    explicit WaitDeadline(At due);
    ~WaitDeadline();
    WaitDeadline(const WaitDeadline&) = delete;
    WaitDeadline& operator=(const WaitDeadline&) = delete;

    bool Expired() const;
    // Milliseconds for poll(): -1 for no limit (infinite, or virtual time, where the wake
    // descriptor ends the poll instead).
    int PollTimeout() const;
    // Under virtual time, a descriptor that is readable once the deadline has passed; else -1.
    int WakeDescriptor() const { return mWakeDescriptor; }

private:
    DWORD mMilliseconds;
    int64_t mDeadline = 0; // real: monotonic clock in ms; virtual: virtual time in ms
    int mWakeDescriptor = -1;
    bool mRegistered = false;
};
}
