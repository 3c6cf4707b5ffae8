#pragma once
// An ASIO host's callbacks for tests: every call kept, with answers and a hook a test sets.
// The callbacks carry no context, so there is one host per test process; each case starts
// with it reset.
#include "Platform/Com/Asio.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

namespace AsioTest
{
struct Switch
{
    int half;
    uint64_t position; // from the time information, or getSamplePosition
    uint32_t flags;    // timeInfo.flags; 0 for plain bufferSwitch
    double rate = 0;   // timeInfo.sampleRate; 0 for plain bufferSwitch
};

struct Message
{
    int32_t selector;
    int32_t value;
};

class TestHost
{
public:
    static TestHost& Instance();

    ASIOCallbacks callbacks{&BufferSwitch, &SampleRateDidChange, &AsioMessage, &BufferSwitchTimeInfo};
    int32_t supportsTimeInfo = 0;
    int32_t bufferSizeChangeAnswer = 0;
    IASIO* driver = nullptr; // for getSamplePosition in plain mode
    // Runs on the streaming thread inside each buffer switch, after it was kept.
    std::function<void(const Switch&)> onSwitch;
    // Runs inside sampleRateDidChange, after the rate was kept.
    std::function<void(double)> onRateChange;
    // Runs inside asioMessage, after the message was kept.
    std::function<void(int32_t selector)> onMessage;

    // Forgets every call kept, the answers and the hooks. Only while no driver streams.
    void Reset();

    std::vector<Switch> WaitForSwitches(size_t count);
    std::vector<Message> Messages();
    std::vector<double> RateChanges();

private:
    static void BufferSwitch(int32_t half, ASIOBool direct);
    static void SampleRateDidChange(ASIOSampleRate rate);
    static int32_t AsioMessage(int32_t selector, int32_t value, void* message, double* opt);
    static ASIOTime* BufferSwitchTimeInfo(ASIOTime* time, int32_t half, ASIOBool direct);
    void Keep(const Switch& s);

    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<Switch> mSwitches;
    std::vector<Message> mMessages;
    std::vector<double> mRates;
};
}
