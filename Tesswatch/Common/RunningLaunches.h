#pragma once
// Which programs started for a key (a device, an update) still run: a key is claimed before a
// start and released when its program has ended or did not start, so that a second trigger
// for the same key starts nothing while the first program runs. A program whose run brings
// back what started it (the driver replacer putting a device on the driver that triggers it)
// is not started again and again: after kMostRepeats starts in a row, each within
// kRepeatWindowMs of the previous run's end, the key starts nothing until it has been quiet
// that long. Any thread.
#include <chrono>
#include <map>
#include <mutex>
#include <string>

class RunningLaunches
{
public:
    static constexpr int kMostRepeats = 3;
    static constexpr int kRepeatWindowMs = 30000;

    enum class Claim
    {
        Claimed,
        Running,   // a program started for the key still runs
        Repeating, // kMostRepeats runs in a row each brought the trigger back
    };
    explicit RunningLaunches(std::chrono::milliseconds window = std::chrono::milliseconds(kRepeatWindowMs))
        : mWindow(window)
    {
    }
    Claim Take(const std::u16string& key);
    void Release(const std::u16string& key);

private:
    using Clock = std::chrono::steady_clock;
    const std::chrono::milliseconds mWindow;
    struct Runs
    {
        bool Running = false;
        int InARow = 0;        // starts so far, each soon after the previous run's end
        Clock::time_point End; // of the last run
    };
    std::mutex mLock;
    std::map<std::u16string, Runs> mKeys; // guarded by mLock
};
