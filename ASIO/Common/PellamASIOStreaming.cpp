// Buffers and streaming: the host's sample buffers, handed to the kernel driver as buffer
// maps, and the streaming thread that hands the host each half the driver has completed.
#include "ASIO/Common/PellamASIO.h"

#include "Platform/Core/Events.h"
#include "Platform/Core/TimeApi.h"
#include "Platform/Core/Threads.h"
#include "Platform/DeviceIo/VirtualMemory.h"
#include "Platform/Core/Waits.h"

#include <thread>

namespace
{
// Both halves of one channel: 32-bit samples, half 0 first. The kernel driver locks this
// memory in place, so it comes from VirtualAlloc.
int32_t* AllocateChannel(int32_t frames)
{
    return static_cast<int32_t*>(
        VirtualAlloc(nullptr, static_cast<SIZE_T>(frames) * 8, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
}

// The time since the system started, in nanoseconds, at the timer's millisecond resolution.
ASIOTimeStamp SystemTimeNow()
{
    double ns = static_cast<double>(timeGetTime()) * 1000000.0;
    auto hi = static_cast<uint32_t>(ns / 4294967296.0);
    auto lo = static_cast<uint32_t>(ns - static_cast<double>(hi) * 4294967296.0);
    return {hi, lo};
}
}

// No device may keep a map of memory that goes back to the system.
void PellamASIO::UnmapAndReleaseBuffers()
{
    for (DeviceSlot& slot : mSlots)
    {
        if (!slot.present)
            continue;
        slot.Set(StreamingPropertySet::Guid, StreamingPropertySet::InputBufferUnmap, uint32_t(1));
        slot.Set(StreamingPropertySet::Guid, StreamingPropertySet::OutputBufferUnmap, uint32_t(1));
    }
    ReleaseBuffers();
}

void PellamASIO::ReleaseBuffers()
{
    for (int i = 0; i < kMaxChannels; ++i)
    {
        if (mInputBuffers[i])
            VirtualFree(mInputBuffers[i], 0, MEM_RELEASE);
        if (mOutputBuffers[i])
            VirtualFree(mOutputBuffers[i], 0, MEM_RELEASE);
        mInputBuffers[i] = mOutputBuffers[i] = nullptr;
    }
    mActiveInputs = mActiveOutputs = 0;
}

ASIOError PellamASIO::createBuffers(ASIOBufferInfo* bufferInfos, int32_t numChannels, int32_t bufferSize,
                                    ASIOCallbacks* callbacks)
{
    Hold hold(mLock);
    mCallbacks = callbacks;
    mActiveInputs = mActiveOutputs = 0;
    mBufferSize = bufferSize;
    if (bufferSize <= 0 || numChannels < 0 || (numChannels > 0 && !bufferInfos))
        return ASE_InvalidParameter;

    for (DeviceSlot& slot : mSlots)
        if (slot.present && !slot.Set(DevicePropertySet::Guid, DevicePropertySet::BufferSize, uint32_t(bufferSize)))
            return ASE_InvalidParameter;
    for (DeviceSlot& slot : mSlots)
    {
        uint32_t size = 0;
        if (slot.present && slot.HasHandle() &&
            slot.Get(DevicePropertySet::Guid, DevicePropertySet::BufferSize, size) &&
            size != static_cast<uint32_t>(bufferSize))
            return ASE_InvalidParameter;
    }

    bool shortage = false;
    for (int32_t k = 0; k < numChannels; ++k)
    {
        ASIOBufferInfo& info = bufferInfos[k];
        bool input = info.isInput != ASIOFalse;
        int32_t total = input ? mTotalInputs : mTotalOutputs;
        int32_t& active = input ? mActiveInputs : mActiveOutputs;
        // The count first: the selection and buffer tables hold one entry per channel.
        if (info.channelNum < 0 || info.channelNum >= total || active >= total)
        {
            ReleaseBuffers();
            return ASE_InvalidParameter;
        }
        int32_t* block = AllocateChannel(bufferSize);
        (input ? mInputSelection : mOutputSelection)[active] = info.channelNum;
        (input ? mInputBuffers : mOutputBuffers)[active] = block;
        info.buffers[0] = block;
        info.buffers[1] = block ? block + bufferSize : nullptr;
        shortage = shortage || !block;
        ++active;
    }
    if (shortage)
    {
        ReleaseBuffers();
        return ASE_NoMemory;
    }

    {
        std::lock_guard<std::mutex> time(mTimeLock);
        mTime = ASIOTime{};
        mSamplePosition = 0;
        mSystemTime = {};
    }
    mTimeInfoMode =
        callbacks && callbacks->asioMessage && callbacks->asioMessage(kAsioSupportsTimeInfo, 0, nullptr, nullptr) != 0;
    if (mTimeInfoMode)
    {
        std::lock_guard<std::mutex> time(mTimeLock);
        mTime.timeInfo.speed = 1.0;
        mTime.timeInfo.sampleRate = mSampleRate;
        mTime.timeInfo.flags = kSystemTimeValid | kSamplePositionValid | kSampleRateValid;
        mTime.timeCode.speed = 1.0;
        mTime.timeCode.flags = kTcValid | kTcRunning;
    }

    // The halves of each global channel, then one map per device and direction.
    void* inputHalves[kMaxChannels][2] = {};
    void* outputHalves[kMaxChannels][2] = {};
    for (int32_t k = 0; k < mActiveInputs; ++k)
    {
        inputHalves[mInputSelection[k]][0] = mInputBuffers[k];
        inputHalves[mInputSelection[k]][1] = mInputBuffers[k] + bufferSize;
    }
    for (int32_t k = 0; k < mActiveOutputs; ++k)
    {
        outputHalves[mOutputSelection[k]][0] = mOutputBuffers[k];
        outputHalves[mOutputSelection[k]][1] = mOutputBuffers[k] + bufferSize;
    }
    uint32_t inputBase = 0, outputBase = 0;
    bool mapped = true;
    for (DeviceSlot& slot : mSlots)
    {
        if (!slot.present)
            continue;
        BufferMapData inputMap{}, outputMap{};
        inputMap.BytesPerHalf = outputMap.BytesPerHalf = static_cast<uint32_t>(bufferSize) * 4;
        for (uint32_t c = 0; c < slot.inputs && inputBase + c < kMaxChannels; ++c)
            for (int half = 0; half < 2; ++half)
                inputMap.Buffers[c][half] = inputHalves[inputBase + c][half];
        for (uint32_t c = 0; c < slot.outputs && outputBase + c < kMaxChannels; ++c)
            for (int half = 0; half < 2; ++half)
                outputMap.Buffers[c][half] = outputHalves[outputBase + c][half];
        inputBase += slot.inputs;
        outputBase += slot.outputs;
        mapped = slot.Set(StreamingPropertySet::Guid, StreamingPropertySet::InputBufferMap, inputMap) &&
                 slot.Set(StreamingPropertySet::Guid, StreamingPropertySet::OutputBufferMap, outputMap);
        if (!mapped)
            break;
    }
    if (!mapped)
    {
        UnmapAndReleaseBuffers();
        return ASE_HWMalfunction;
    }
    return ASE_OK;
}

ASIOError PellamASIO::disposeBuffers()
{
    Hold hold(mLock);
    stop();
    UnmapAndReleaseBuffers();
    return ASE_OK;
}

ASIOError PellamASIO::start()
{
    Hold hold(mLock);
    {
        std::lock_guard<std::mutex> time(mTimeLock);
        mSamplePosition = 0;
    }
    if (!Current().HasHandle())
        return ASE_HWMalfunction;
    if (!mCallbacks)
        return ASE_NotPresent;
    // A second start begins afresh.
    EndStreamingThread();
    mStopStreaming = false;
    mStarted = false;

    mHalfEvents[0] = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    mHalfEvents[1] = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Event k is signalled when the driver moves to half k.
    StreamStartData events{mHalfEvents[0], mHalfEvents[1]};
    if (!mHalfEvents[0] || !mHalfEvents[1] ||
        !Current().Set(StreamingPropertySet::Guid, StreamingPropertySet::StreamStart, events))
    {
        Current().Set(StreamingPropertySet::Guid, StreamingPropertySet::StreamStop, uint32_t(1));
        EndStreamingThread();
        return ASE_HWMalfunction;
    }

    mThreadStarted = false;
    mExpectedEvent = 1;
    mStreamThread = CreateThread(nullptr, 0, &PellamASIO::StreamingThread, this, 0, nullptr);
    if (!mStreamThread)
    {
        Current().Set(StreamingPropertySet::Guid, StreamingPropertySet::StreamStop, uint32_t(1));
        EndStreamingThread();
        return ASE_HWMalfunction;
    }
    // As close to real time as the process may go; never a failure.
    SetThreadPriority(mStreamThread, THREAD_PRIORITY_TIME_CRITICAL);
    while (!mThreadStarted)
        std::this_thread::yield();

    mStarted = true;
    mLastStatus = 0;
    if (!Current().Set(StreamingPropertySet::Guid, StreamingPropertySet::StreamRun, uint32_t(1)))
    {
        mStarted = false;
        return ASE_HWMalfunction;
    }
    return ASE_OK;
}

ASIOError PellamASIO::stop()
{
    // A host that stops from its own callback: the thread ends once the callback returns, and
    // whoever stops or releases next joins it. The lock may be held by a host thread that
    // waits for this thread.
    if (mStreamThreadId == GetCurrentThreadId())
    {
        mStarted = false;
        Current().Set(StreamingPropertySet::Guid, StreamingPropertySet::StreamHalt, uint32_t(1));
        mStopStreaming = true;
        return ASE_OK;
    }
    Hold hold(mLock);
    mStarted = false;
    if (!Current().HasHandle())
    {
        EndStreamingThread();
        return ASE_HWMalfunction;
    }
    Current().Set(StreamingPropertySet::Guid, StreamingPropertySet::StreamHalt, uint32_t(1));
    if (mHalfEvents[0] && mHalfEvents[1])
    {
        Current().Set(StreamingPropertySet::Guid, StreamingPropertySet::StreamStop, uint32_t(1));
        EndStreamingThread();
    }
    return ASE_OK;
}

// Ends the streaming thread, always waiting for it, and closes its events.
void PellamASIO::EndStreamingThread()
{
    mStopStreaming = true;
    for (HANDLE event : mHalfEvents)
        if (event)
            SetEvent(event);
    if (mStreamThread)
    {
        WaitForSingleObject(mStreamThread, INFINITE);
        CloseHandle(mStreamThread);
        mStreamThread = nullptr;
    }
    for (HANDLE& event : mHalfEvents)
    {
        if (event)
            CloseHandle(event);
        event = nullptr;
    }
}

DWORD PellamASIO::StreamingThread(LPVOID parameter)
{
    static_cast<PellamASIO*>(parameter)->StreamingLoop();
    return 0;
}

void PellamASIO::StreamingLoop()
{
    mStreamThreadId = GetCurrentThreadId();
    HANDLE events[2] = {mHalfEvents[0], mHalfEvents[1]};
    int expected = mExpectedEvent;
    mThreadStarted = true;
    do
    {
        DWORD waited = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (!mStarted && !mStopStreaming)
            continue;
        if (mStopStreaming)
            break;
        int current = expected;
        if (waited == WAIT_OBJECT_0 || waited == WAIT_OBJECT_0 + 1)
        {
            current = static_cast<int>(waited - WAIT_OBJECT_0);
            // Both events pending: the expected half goes first, the other on the next wait.
            if (current != expected && WaitForSingleObject(events[expected], 0) == WAIT_OBJECT_0)
            {
                SetEvent(events[current]);
                current = expected;
            }
        }
        expected = current == 0 ? 1 : 0;
        // The driver signals event k as it moves to half k: the other half is the host's.
        DeliverBufferSwitch(1 - current);
    } while (!mStopStreaming);
    mStreamThreadId = 0;
}

void PellamASIO::DeliverBufferSwitch(int half)
{
    ASIOCallbacks* callbacks = mCallbacks;
    if (!mStarted || !callbacks)
        return;
    mHostHalf = half;
    {
        std::lock_guard<std::mutex> time(mTimeLock);
        mSystemTime = SystemTimeNow();
        mSamplePosition += static_cast<uint64_t>(mBufferSize);
        ASIOSamples position{static_cast<uint32_t>(mSamplePosition >> 32), static_cast<uint32_t>(mSamplePosition)};
        mTime.timeInfo.systemTime = mSystemTime;
        mTime.timeInfo.samplePosition = position;
        mTime.timeCode.timeCodeSamples = position;
        mDelivered = mTime;
        // The host hears of a change once.
        mTime.timeInfo.flags &= ~(kSampleRateChanged | kClockSourceChanged);
    }
    if (mTimeInfoMode && callbacks->bufferSwitchTimeInfo)
        callbacks->bufferSwitchTimeInfo(&mDelivered, half, ASIOTrue);
    else if (callbacks->bufferSwitch)
        callbacks->bufferSwitch(half, ASIOTrue);
    if (!mOutputReadyMode && mStarted && mCallbacks)
        SignalBufferDone(half);
}

void PellamASIO::SignalBufferDone(int half)
{
    if (!mStarted || !Current().HasHandle())
        return;
    if (Current().Set(StreamingPropertySet::Guid, StreamingPropertySet::OutputReady, uint32_t(half == 1 ? 1 : 0)))
    {
        mLastStatus = 0;
        return;
    }
    uint32_t status = 0;
    if (!Current().Get(StreamingPropertySet::Guid, StreamingPropertySet::StreamStatus, status))
        return;
    if (status == mLastStatus)
        return;
    ASIOCallbacks* callbacks = mCallbacks;
    if (callbacks && callbacks->asioMessage)
    {
        if (status & StreamStatusBufferSizeChanged)
        {
            BufferSizeLimitsData limits{};
            Current().Get(StreamingPropertySet::Guid, StreamingPropertySet::BufferSizeLimits, limits);
            if (callbacks->asioMessage(kAsioBufferSizeChange, static_cast<int32_t>(limits.Preferred), nullptr,
                                       nullptr) == 0)
                callbacks->asioMessage(kAsioResetRequest, 0, nullptr, nullptr);
        }
        if (status & StreamStatusRestarted)
            callbacks->asioMessage(kAsioResetRequest, 0, nullptr, nullptr);
    }
    mLastStatus = status;
}

ASIOError PellamASIO::getSamplePosition(ASIOSamples* sPos, ASIOTimeStamp* tStamp)
{
    std::lock_guard<std::mutex> time(mTimeLock);
    if (sPos)
        *sPos = {static_cast<uint32_t>(mSamplePosition >> 32), static_cast<uint32_t>(mSamplePosition)};
    if (tStamp)
        *tStamp = mSystemTime;
    return ASE_OK;
}

ASIOError PellamASIO::outputReady()
{
    mOutputReadyMode = true;
    if (mStarted && mCallbacks)
        SignalBufferDone(mHostHalf);
    return ASE_OK;
}
