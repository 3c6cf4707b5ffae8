#pragma once
// Microseconds on the high-resolution counter, and a stopwatch on them.
#include <cstdint>

namespace VX
{
// The counter in microseconds. Whole seconds and the remainder are scaled apart, so the
// result does not overflow however long the machine has been up.
int64_t GetMicroseconds();
// The same from a counter value and its frequency (ticks per second, above 0).
int64_t CounterToMicroseconds(int64_t counter, int64_t frequency);

class HighResolutionTimer
{
public:
    void Start();
    void Stop();
    // Microseconds from Start to now while running, else from Start to Stop.
    int64_t GetElapsed() const;

private:
    int64_t mStart = 0;
    int64_t mStop = 0;
    bool mRunning = false;
};
}
