/*
 * Plays a test signal to an ASIO driver and captures its inputs, with the work split over two
 * threads. The driver's callbacks carry no object, so they find the current session through a
 * static pointer. A buffer switch goes through Process, which copies the inputs into a ring, fills
 * the outputs, calls outputReady and updates the counts under mLock. The host's thread empties the
 * ring with Drain and sleeps in the Wait methods until a switch or a reset request wakes it. The
 * ring takes no lock, which holds only for one writer and one reader.
 */
#include "Programs/AsioHost/HostSession.h"

#include "Programs/AsioHost/Recording.h"
#include "Programs/AsioHost/TestSignal.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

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
std::atomic<int> HostSession::sCalls{0};

// One callback's view of the session: counted before it looks, so that a session going either
// waits for it or is not seen by it. (The count is taken in the member's own initialiser: a
// constructor's body would run only after the session was looked up.)
class HostSession::Call
{
public:
    Call() : session(Enter()) {}
    ~Call() { --sCalls; }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    HostSession* const session;

private:
    static HostSession* Enter()
    {
        ++sCalls;
        return sCurrent.load();
    }
};

HostSession::HostSession(IASIO* driver, int32_t inputs, int32_t outputs, int32_t frames, int32_t recordInputs,
                         double rate)
    : mDriver(driver), mInputs(inputs), mOutputs(outputs), mFrames(frames),
      mCaptured(std::max(0, std::min(recordInputs, inputs))), mCallbacks{&BufferSwitch, &SampleRateDidChange,
                                                                         &AsioMessage, &BufferSwitchTimeInfo},
      mRate(rate)
{
    // Inputs come first in the list, and Capture and Process rely on it: input i is mBuffers[i]
    // and output o is mBuffers[mInputs + o].
    for (int32_t i = 0; i < inputs; ++i)
        mBuffers.push_back({ASIOTrue, i, {}});
    for (int32_t i = 0; i < outputs; ++i)
        mBuffers.push_back({ASIOFalse, i, {}});
    sCurrent = this;
}

HostSession::~HostSession()
{
    // A callback asleep in a hold keeps sCalls above zero, so it must be released before the wait
    // below, which would otherwise not end.
    StopHolding();
    sCurrent = nullptr;
    // A callback of the driver's that found the session (a reset request from the driver's
    // notification thread, say) finishes with it first.
    while (sCalls.load() != 0)
        std::this_thread::yield();
}

void HostSession::BeLate(uint64_t everyFrames, double lateMs, void (*hold)(HostSession&, double))
{
    mLateEvery = mNextLate = everyFrames;
    mLateMs = lateMs;
    mHold = hold;
}

void HostSession::BeLateNow()
{
    // mPlayedFrames already includes the current buffer. With 256 frames and a hold every 1000,
    // the fourth buffer (1024) is late, then the eighth (2048), since the target moves on from
    // 1000 to 2000 and not from 1024.
    if (!mHold || mLateEvery == 0 || mPlayedFrames < mNextLate || mNoMoreHolds)
        return;
    mNextLate += mLateEvery;
    mHold(*this, mLateMs);
}

void HostSession::HoldInDeviceTime(HostSession& session, double lateMs)
{
    std::unique_lock<std::mutex> hold(session.mHoldLock);
    // Looked at again under the lock: StopHolding may have run since BeLateNow read the flag, and
    // its wake-up would already be past.
    if (session.mNoMoreHolds)
        return;
    session.mHoldMs = lateMs;
    session.mHolding = true;
    {
        // Whoever waits for the switch to end looks again (under the lock it looks under).
        std::lock_guard<std::mutex> looked(session.mLock);
    }
    session.mSwitched.notify_all();
    session.mHoldChanged.wait(hold, [&] { return !session.mHolding.load(); });
}

void HostSession::EndHold()
{
    std::lock_guard<std::mutex> hold(mHoldLock);
    mHolding = false;
    mHoldChanged.notify_all();
}

void HostSession::StopHolding()
{
    std::lock_guard<std::mutex> hold(mHoldLock);
    mNoMoreHolds = true;
    mHolding = false;
    mHoldChanged.notify_all();
}

ASIOError HostSession::CreateBuffers()
{
    ASIOError created =
        mDriver->createBuffers(mBuffers.data(), static_cast<int32_t>(mBuffers.size()), mFrames, &mCallbacks);
    if (created != ASE_OK || mFrames <= 0)
        return created;
    // Made only now: the driver has taken the buffer size.
    double rate = std::isfinite(mRate) ? std::clamp(mRate, kRingLowestRate, kRingHighestRate) : kRingHighestRate;
    // At 48000 Hz and 256 frames two seconds take 96000 / 256 + 1 = 376 slots; at 8192 frames they
    // take 12, so the minimum of 16 applies.
    mSlots = std::max(kRingBuffers, static_cast<size_t>(kRingSeconds * rate) / static_cast<size_t>(mFrames) + 1);
    mRing.assign(mSlots * static_cast<size_t>(mCaptured) * static_cast<size_t>(mFrames), 0);
    mSlotStretch.assign(mSlots, 0);
    mSlotRate.assign(mSlots, mRate);
    mSlotFrame.assign(mSlots, 0);
    mSlotTold.assign(mSlots, 0);
    mChannels.assign(static_cast<size_t>(mCaptured), nullptr);
    return created;
}

bool HostSession::WaitForSwitches(uint64_t count, int limitMs)
{
    std::unique_lock<std::mutex> hold(mLock);
    // A reset request ends the wait early, so the count is tested once more for the result.
    // `count` is compared with the session's running total, not with the switches since this call.
    return mSwitched.wait_for(hold, std::chrono::milliseconds(limitMs), [&] {
        return mSwitches.load() >= count || mResetRequested.load();
    }) && mSwitches.load() >= count;
}

bool HostSession::WaitWhileSwitching(int limitMs)
{
    std::unique_lock<std::mutex> hold(mLock);
    // True also when the switch is being held or a reset was asked for; false means the time ran
    // out.
    return mSwitched.wait_for(hold, std::chrono::milliseconds(limitMs),
                              [&] { return !mSwitching.load() || mHolding.load() || mResetRequested.load(); });
}

HostSession::Report HostSession::Snapshot()
{
    std::lock_guard<std::mutex> hold(mLock);
    Report report = mReport;
    report.switches = mSwitches.load();
    report.lostBuffers = mLost.load();
    return report;
}

void HostSession::Capture(int32_t half, bool told)
{
    if (mSlots == 0)
        return;
    uint64_t written = mWritten.load(std::memory_order_relaxed);
    // A full ring drops the newest buffer and keeps the older ones. The acquire pairs with the
    // release in Drain, so a slot is written again only after the recording has been handed its
    // samples.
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
    mSlotTold[slot] = told;
    // The release comes after the samples and the slot's notes, so Drain does not see a slot
    // counted before it is filled.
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
        if (mSlotTold[slot])
            recording.Tell();
        // Same layout as in Capture, channel after channel within a slot. With 2 channels of 256
        // frames, channel 1 of slot 2 begins at (2 * 2 + 1) * 256 = 1280.
        for (size_t i = 0; i < mChannels.size(); ++i)
            mChannels[i] = &mRing[(slot * mChannels.size() + i) * frames];
        recording.Add(mChannels.data(), mFrames);
        mRead.store(read + 1, std::memory_order_release);
    }
}

void HostSession::Process(int32_t half, uint64_t position, const ASIOTime* time)
{
    mSwitching = true;
    const uint32_t flags = time ? time->timeInfo.flags : 0;
    // A new rate begins a stretch: with time information at the buffer the driver flagged,
    // else at the first after its notice.
    bool newRate = time ? (flags & kSampleRateChanged) != 0 : mRateNoticed.exchange(false);
    // Must come before Capture, which stamps the slot with the stretch and the rate. A flagged
    // buffer without a valid rate of its own falls back on the last one noticed.
    if (newRate)
    {
        ++mStretch;
        mRate = time && (flags & kSampleRateValid) ? time->timeInfo.sampleRate : mNoticedRate.load();
    }
    // A break the driver told of: a resync request since the last buffer, or a position that
    // did not grow by one buffer.
    const bool jumped = mLastHalf >= 0 && position != mLastPosition + static_cast<uint64_t>(mFrames);
    Capture(half, mToldPending.exchange(false) || jumped);
    for (int32_t o = 0; o < mOutputs; ++o)
    {
        auto* samples = static_cast<int32_t*>(mBuffers[static_cast<size_t>(mInputs + o)].buffers[half]);
        // Numbered by the frames played, not by the driver's position, so the signal runs on
        // unbroken across a position jump.
        for (int32_t f = 0; f < mFrames; ++f)
            samples[f] = TestSignal::Sample(static_cast<uint32_t>(o), mPlayedFrames + static_cast<uint64_t>(f));
    }
    mPlayedFrames += static_cast<uint64_t>(mFrames);
    // Held before outputReady and with mSwitching still set, so the half is given back late and a
    // waiter sees the switch as unfinished.
    BeLateNow();
    mDriver->outputReady();
    {
        std::lock_guard<std::mutex> hold(mLock);
        if (half == mLastHalf)
            ++mReport.halfRepeats;
        if (jumped)
            ++mReport.positionJumps;
        mLastHalf = half;
        mLastPosition = position;
        if (flags & kSampleRateChanged)
            ++mReport.rateChangeFlags;
        if (newRate)
            mAwaitingNewRate = false;
        // Switches at the old rate are left out, so they cannot satisfy WaitForSwitches. The
        // buffer that brings the new rate has just cleared the flag and is counted.
        if (!mAwaitingNewRate)
        {
            if (time)
                ++mReport.timeInfoSwitches;
            ++mSwitches;
        }
        mSwitching = false;
    }
    mSwitched.notify_all();
}

void HostSession::AwaitNewRate()
{
    std::lock_guard<std::mutex> hold(mLock);
    mAwaitingNewRate = true;
}

void HostSession::BufferSwitch(int32_t half, ASIOBool)
{
    Call call;
    HostSession* self = call.session;
    if (!self)
        return;
    ASIOSamples position{};
    ASIOTimeStamp time{};
    self->mDriver->getSamplePosition(&position, &time);
    self->Process(half, (uint64_t(position.hi) << 32) | position.lo, nullptr);
}

ASIOTime* HostSession::BufferSwitchTimeInfo(ASIOTime* time, int32_t half, ASIOBool)
{
    Call call;
    HostSession* self = call.session;
    if (self && time)
    {
        const ASIOSamples& p = time->timeInfo.samplePosition;
        self->Process(half, (uint64_t(p.hi) << 32) | p.lo, time);
    }
    return time;
}

void HostSession::SampleRateDidChange(ASIOSampleRate rate)
{
    Call call;
    HostSession* self = call.session;
    if (!self)
        return;
    // The rate is stored before the flag, so that a Process seeing the flag also finds the new
    // rate.
    self->mNoticedRate = rate;
    self->mRateNoticed = true;
    std::lock_guard<std::mutex> hold(self->mLock);
    self->mReport.rateChanges.push_back(rate);
}

int32_t HostSession::AsioMessage(int32_t selector, int32_t value, void*, double*)
{
    Call call;
    HostSession* self = call.session;
    if (self)
    {
        std::lock_guard<std::mutex> hold(self->mLock);
        self->mReport.messages.push_back({selector, value});
        if (selector == kAsioResetRequest)
            self->mResetRequested = true;
        if (selector == kAsioResyncRequest)
            self->mToldPending = true;
    }
    // A resync wakes no one, because the waiting conditions look at the reset alone among the
    // messages; Process picks the resync up at the next buffer.
    if (self && selector == kAsioResetRequest)
        self->mSwitched.notify_all();
    switch (selector)
    {
    case kAsioSelectorSupported:
        // Here `value` is itself a selector, and the list must agree with the cases answered
        // below.
        return value == kAsioResetRequest || value == kAsioResyncRequest || value == kAsioSupportsTimeInfo ||
               value == kAsioEngineVersion;
    case kAsioEngineVersion:
        return 2;
    case kAsioSupportsTimeInfo:
    case kAsioResetRequest:
    case kAsioResyncRequest:
        return 1;
    default:
        return 0;
    }
}
