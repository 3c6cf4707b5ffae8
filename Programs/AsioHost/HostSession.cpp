#include "Programs/AsioHost/HostSession.h"

#include "Programs/AsioHost/Recording.h"
#include "Programs/AsioHost/TestSignal.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace
{
// The ring holds this long of the stream, and at least kRingBuffers buffers: the host's thread
// takes from it every few milliseconds.
constexpr double kRingSeconds = 2;
constexpr size_t kRingBuffers = 16;
// Rates outside these are no audio rate: the ring is sized within them.
constexpr double kRingLowestRate = 8000;
constexpr double kRingHighestRate = 768000;
}

std::atomic<HostSession*> HostSession::sCurrent{nullptr};

HostSession::HostSession(IASIO* driver, int32_t inputs, int32_t outputs, int32_t frames, int32_t recordInputs,
                         double rate)
    : mDriver(driver), mInputs(inputs), mOutputs(outputs), mFrames(frames),
      mCaptured(std::max(0, std::min(recordInputs, inputs))), mCallbacks{&BufferSwitch, &SampleRateDidChange,
                                                                         &AsioMessage, &BufferSwitchTimeInfo},
      mRate(rate)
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
    ASIOError created =
        mDriver->createBuffers(mBuffers.data(), static_cast<int32_t>(mBuffers.size()), mFrames, &mCallbacks);
    if (created != ASE_OK || mFrames <= 0)
        return created;
    // Made only now: the driver has taken the buffer size.
    double rate = std::isfinite(mRate) ? std::clamp(mRate, kRingLowestRate, kRingHighestRate) : kRingHighestRate;
    mSlots = std::max(kRingBuffers, static_cast<size_t>(kRingSeconds * rate) / static_cast<size_t>(mFrames) + 1);
    mRing.assign(mSlots * static_cast<size_t>(mCaptured) * static_cast<size_t>(mFrames), 0);
    mSlotStretch.assign(mSlots, 0);
    mSlotRate.assign(mSlots, mRate);
    mSlotFrame.assign(mSlots, 0);
    mChannels.assign(static_cast<size_t>(mCaptured), nullptr);
    return created;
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
    report.lostBuffers = mLost.load();
    return report;
}

void HostSession::Capture(int32_t half)
{
    if (mSlots == 0)
        return;
    uint64_t written = mWritten.load(std::memory_order_relaxed);
    if (written - mRead.load(std::memory_order_acquire) >= mSlots)
    {
        mLost.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const size_t slot = written % mSlots;
    const auto frames = static_cast<size_t>(mFrames);
    int32_t* into = mRing.data() + slot * static_cast<size_t>(mCaptured) * frames;
    for (size_t i = 0; i < static_cast<size_t>(mCaptured); ++i)
        std::memcpy(into + i * frames, mBuffers[i].buffers[half], frames * sizeof(int32_t));
    mSlotStretch[slot] = mStretch;
    mSlotRate[slot] = mRate;
    mSlotFrame[slot] = mPlayedFrames;
    mWritten.store(written + 1, std::memory_order_release);
}

void HostSession::Drain(Recording& recording)
{
    const uint64_t written = mWritten.load(std::memory_order_acquire);
    const auto frames = static_cast<size_t>(mFrames);
    for (uint64_t read = mRead.load(std::memory_order_relaxed); read < written; ++read)
    {
        const size_t slot = read % mSlots;
        if (mSlotStretch[slot] != mDrainedStretch)
        {
            mDrainedStretch = mSlotStretch[slot];
            std::string error; // a file that could not be made is said as the recording closes
            recording.Begin(mSlotRate[slot], mCaptured, mOutputs, mSlotFrame[slot], &error);
        }
        for (size_t i = 0; i < mChannels.size(); ++i)
            mChannels[i] = &mRing[(slot * mChannels.size() + i) * frames];
        recording.Add(mChannels.data(), mFrames);
        mRead.store(read + 1, std::memory_order_release);
    }
}

void HostSession::Process(int32_t half, uint64_t position, const ASIOTime* time)
{
    const uint32_t flags = time ? time->timeInfo.flags : 0;
    // A new rate begins a stretch: with time information at the buffer the driver flagged,
    // else at the first after its notice.
    bool newRate = time ? (flags & kSampleRateChanged) != 0 : mRateNoticed.exchange(false);
    if (newRate)
    {
        ++mStretch;
        mRate = time && (flags & kSampleRateValid) ? time->timeInfo.sampleRate : mNoticedRate.load();
    }
    Capture(half);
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
        if (time)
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
    self->Process(half, (uint64_t(position.hi) << 32) | position.lo, nullptr);
}

ASIOTime* HostSession::BufferSwitchTimeInfo(ASIOTime* time, int32_t half, ASIOBool)
{
    HostSession* self = sCurrent;
    if (self && time)
    {
        const ASIOSamples& p = time->timeInfo.samplePosition;
        self->Process(half, (uint64_t(p.hi) << 32) | p.lo, time);
    }
    return time;
}

void HostSession::SampleRateDidChange(ASIOSampleRate rate)
{
    HostSession* self = sCurrent;
    if (!self)
        return;
    self->mNoticedRate = rate;
    self->mRateNoticed = true;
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
