/*
 * Keeps the calls an ASIO driver makes into static callbacks, so a test can inspect them or wait
 * for them. The callbacks find their object through Instance(). Both buffer switch forms are
 * reduced to a Switch and meet in Keep, which stores it under mLock and wakes WaitForSwitches. The
 * readers return copies taken under that same lock.
 */
#include "tests/ASIO/Common/TestHost.h"

#include <chrono>

namespace AsioTest
{
TestHost& TestHost::Instance()
{
    static TestHost host;
    return host;
}

void TestHost::Keep(const Switch& s)
{
    // The test's own answer comes first, so a test that waits for a switch also sees what its
    // callback did in it.
    if (onSwitch)
        onSwitch(s);
    {
        // Taken only after the hook has returned: mLock is not recursive, so a hook that calls
        // Messages() or RateChanges() would otherwise deadlock.
        std::lock_guard<std::mutex> hold(mLock);
        mSwitches.push_back(s);
    }
    mChanged.notify_all();
}

void TestHost::BufferSwitch(int32_t half, ASIOBool)
{
    TestHost& host = Instance();
    ASIOSamples position{};
    ASIOTimeStamp time{};
    if (host.driver)
        host.driver->getSamplePosition(&position, &time);
    // The cast widens hi before the shift, so its bits survive: hi 1 and lo 5 give 4294967301.
    // Without a driver the position stays 0.
    host.Keep({half, (uint64_t(position.hi) << 32) | position.lo, 0});
}

ASIOTime* TestHost::BufferSwitchTimeInfo(ASIOTime* time, int32_t half, ASIOBool)
{
    const ASIOSamples& p = time->timeInfo.samplePosition;
    Instance().Keep({half, (uint64_t(p.hi) << 32) | p.lo, time->timeInfo.flags, time->timeInfo.sampleRate});
    return time;
}

void TestHost::SampleRateDidChange(ASIOSampleRate rate)
{
    {
        std::lock_guard<std::mutex> hold(Instance().mLock);
        Instance().mRates.push_back(rate);
    }
    if (Instance().onRateChange)
        Instance().onRateChange(rate);
}

int32_t TestHost::AsioMessage(int32_t selector, int32_t value, void*, double*)
{
    TestHost& host = Instance();
    {
        std::lock_guard<std::mutex> hold(host.mLock);
        host.mMessages.push_back({selector, value});
    }
    if (host.onMessage)
        host.onMessage(selector);
    if (selector == kAsioSupportsTimeInfo)
        return host.supportsTimeInfo;
    if (selector == kAsioBufferSizeChange)
        return host.bufferSizeChangeAnswer;
    return 1;
}

void TestHost::Reset()
{
    supportsTimeInfo = 0;
    bufferSizeChangeAnswer = 0;
    driver = nullptr;
    onSwitch = nullptr;
    onRateChange = nullptr;
    onMessage = nullptr;
    std::lock_guard<std::mutex> hold(mLock);
    mSwitches.clear();
    mMessages.clear();
    mRates.clear();
}

std::vector<Switch> TestHost::WaitForSwitches(size_t count)
{
    std::unique_lock<std::mutex> hold(mLock);
    // The predicate also counts switches kept before the wait began. After 30 seconds the list
    // comes back even if shorter than count, so callers must check its size.
    mChanged.wait_for(hold, std::chrono::seconds(30), [&] { return mSwitches.size() >= count; });
    return mSwitches;
}

std::vector<Message> TestHost::Messages()
{
    std::lock_guard<std::mutex> hold(mLock);
    return mMessages;
}

std::vector<double> TestHost::RateChanges()
{
    std::lock_guard<std::mutex> hold(mLock);
    return mRates;
}
}
