#include "Programs/AsioHost/HostSession.h"

#include "Programs/AsioHost/TestSignal.h"

#include <algorithm>
#include <chrono>
#include <cstring>

std::atomic<HostSession*> HostSession::sCurrent{nullptr};

HostSession::HostSession(IASIO* driver, int32_t inputs, int32_t outputs, int32_t frames, int32_t recordInputs,
                         size_t recordFrames)
    : mDriver(driver), mInputs(inputs), mOutputs(outputs),
      mFrames(frames), mCallbacks{&BufferSwitch, &SampleRateDidChange, &AsioMessage, &BufferSwitchTimeInfo},
      mRecorded(static_cast<size_t>(std::min(recordInputs, inputs)), std::vector<int32_t>(recordFrames, 0))
{
    for (int32_t i = 0; i < inputs; ++i)
        mBuffers.push_back({ASIOTrue, i, {}});
    for (int32_t i = 0; i < outputs; ++i)
        mBuffers.push_back({ASIOFalse, i, {}});
    sCurrent = this;
}

HostSession::~HostSession()
{
    sCurrent = nullptr;
}

ASIOError HostSession::CreateBuffers()
{
    return mDriver->createBuffers(mBuffers.data(), static_cast<int32_t>(mBuffers.size()), mFrames, &mCallbacks);
}

bool HostSession::WaitForSwitches(uint64_t count, int limitMs)
{
    std::unique_lock<std::mutex> hold(mLock);
    return mSwitched.wait_for(hold, std::chrono::milliseconds(limitMs), [&] {
        return mSwitches.load() >= count || mResetRequested.load();
    }) && mSwitches.load() >= count;
}

HostSession::Report HostSession::Snapshot()
{
    std::lock_guard<std::mutex> hold(mLock);
    Report report = mReport;
    report.switches = mSwitches.load();
    return report;
}

void HostSession::Process(int32_t half, uint64_t position, bool timeInfo, uint32_t flags)
{
    size_t capacity = mRecorded.empty() ? 0 : mRecorded[0].size();
    uint64_t recorded = mRecordedFrames.load();
    if (mRecording)
    {
        for (size_t i = 0; i < mRecorded.size(); ++i)
        {
            const auto* samples = static_cast<const int32_t*>(mBuffers[i].buffers[half]);
            for (int32_t f = 0; f < mFrames && recorded + f < capacity; ++f)
                mRecorded[i][recorded + f] = samples[f];
        }
        mRecordedFrames = std::min<uint64_t>(recorded + static_cast<uint64_t>(mFrames), capacity);
    }
    for (int32_t o = 0; o < mOutputs; ++o)
    {
        auto* samples = static_cast<int32_t*>(mBuffers[static_cast<size_t>(mInputs + o)].buffers[half]);
        for (int32_t f = 0; f < mFrames; ++f)
            samples[f] = TestSignal::Sample(static_cast<uint32_t>(o), mPlayedFrames + static_cast<uint64_t>(f));
    }
    mPlayedFrames += static_cast<uint64_t>(mFrames);
    mDriver->outputReady();
    {
        std::lock_guard<std::mutex> hold(mLock);
        if (half == mLastHalf)
            ++mReport.halfRepeats;
        if (mLastHalf >= 0 && position != mLastPosition + static_cast<uint64_t>(mFrames))
            ++mReport.positionJumps;
        mLastHalf = half;
        mLastPosition = position;
        if (timeInfo)
            ++mReport.timeInfoSwitches;
        if (flags & kSampleRateChanged)
            ++mReport.rateChangeFlags;
        ++mSwitches;
    }
    mSwitched.notify_all();
}

void HostSession::BufferSwitch(int32_t half, ASIOBool)
{
    HostSession* self = sCurrent;
    if (!self)
        return;
    ASIOSamples position{};
    ASIOTimeStamp time{};
    self->mDriver->getSamplePosition(&position, &time);
    self->Process(half, (uint64_t(position.hi) << 32) | position.lo, /*timeInfo*/ false, 0);
}

ASIOTime* HostSession::BufferSwitchTimeInfo(ASIOTime* time, int32_t half, ASIOBool)
{
    HostSession* self = sCurrent;
    if (self && time)
    {
        const ASIOSamples& p = time->timeInfo.samplePosition;
        self->Process(half, (uint64_t(p.hi) << 32) | p.lo, /*timeInfo*/ true, time->timeInfo.flags);
    }
    return time;
}

void HostSession::SampleRateDidChange(ASIOSampleRate rate)
{
    HostSession* self = sCurrent;
    if (!self)
        return;
    std::lock_guard<std::mutex> hold(self->mLock);
    self->mReport.rateChanges.push_back(rate);
}

int32_t HostSession::AsioMessage(int32_t selector, int32_t value, void*, double*)
{
    HostSession* self = sCurrent;
    if (self)
    {
        std::lock_guard<std::mutex> hold(self->mLock);
        self->mReport.messages.push_back({selector, value});
        if (selector == kAsioResetRequest)
            self->mResetRequested = true;
    }
    if (self && selector == kAsioResetRequest)
        self->mSwitched.notify_all();
    switch (selector)
    {
    case kAsioSelectorSupported:
        return value == kAsioResetRequest || value == kAsioSupportsTimeInfo || value == kAsioEngineVersion;
    case kAsioEngineVersion:
        return 2;
    case kAsioSupportsTimeInfo:
    case kAsioResetRequest:
        return 1;
    default:
        return 0;
    }
}

std::vector<LoopResult> CheckLoop(const std::vector<std::vector<int32_t>>& recorded, uint64_t frames, int32_t outputs)
{
    std::vector<LoopResult> results;
    for (size_t input = 0; input < recorded.size(); ++input)
    {
        const std::vector<int32_t>& samples = recorded[input];
        LoopResult result{static_cast<int32_t>(input)};
        uint64_t first = 0;
        while (first < frames && samples[first] == 0)
            ++first;
        // The output whose signal continues from the first sample that came back.
        for (int32_t output = 0; output < outputs && result.output < 0 && first + 4 < frames; ++output)
        {
            int64_t played = TestSignal::FrameOf(static_cast<uint32_t>(output), samples[first]);
            int64_t latency = static_cast<int64_t>(first) - played;
            bool continues = latency >= 0;
            for (uint64_t f = first; continues && f < first + 4; ++f)
                continues = samples[f] == TestSignal::Sample(static_cast<uint32_t>(output), f - latency);
            if (continues)
            {
                result.output = output;
                result.latency = latency;
            }
        }
        if (result.output >= 0)
        {
            // After a break the signal may come back at another latency: follow it there, so
            // that each lost or repeated stretch counts once.
            auto output = static_cast<uint32_t>(result.output);
            int64_t latency = result.latency;
            bool matching = true;
            for (uint64_t f = first; f < frames; ++f, ++result.checked)
            {
                bool match =
                    static_cast<int64_t>(f) >= latency && samples[f] == TestSignal::Sample(output, f - latency);
                if (!match && f + 4 < frames)
                {
                    int64_t relocked = static_cast<int64_t>(f) - TestSignal::FrameOf(output, samples[f]);
                    bool continues = relocked >= 0 && samples[f] != 0;
                    for (uint64_t g = f; continues && g < f + 4; ++g)
                        continues = samples[g] == TestSignal::Sample(output, g - relocked);
                    if (continues)
                    {
                        latency = relocked;
                        ++result.latencyChanges;
                        if (matching && !result.breaks++) // a jump without a stretch between
                            result.firstBreak = f;
                        match = true;
                    }
                }
                if (matching && !match && !result.breaks++)
                    result.firstBreak = f;
                result.mismatches += !match;
                matching = match;
            }
            result.lastLatency = latency;
        }
        results.push_back(result);
    }
    return results;
}
