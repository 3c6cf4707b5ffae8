#pragma once
// In stepped mode the clock moves only when a client steps it, and clients wait for the host's
// answer while the host waits for the driver (a device stopping its streams, a shutdown): the
// host then moves the clock itself, a millisecond at a time, for as long as a winder lives, so
// that the driver's timed waits end. Nothing happens on the real clock.
#include <atomic>
#include <thread>

class ClockWinder
{
public:
    ClockWinder();
    ~ClockWinder();
    ClockWinder(const ClockWinder&) = delete;
    ClockWinder& operator=(const ClockWinder&) = delete;

private:
    std::atomic<bool> mDone{false};
    std::thread mThread;
};
