// Buffers and streaming: the host's sample buffers, handed to the kernel driver as buffer
// maps, and the streaming thread that hands the host each half the driver has completed.
#include "ASIO/Common/PellamASIO.h"

#include "Platform/Core/Events.h"
#include "Platform/Core/RealtimeTrace.h"
#include "Platform/Core/TimeApi.h"
#include "Platform/Core/Threads.h"
#include "Platform/DeviceIo/VirtualMemory.h"
#include "Platform/Core/Waits.h"

#include <algorithm>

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
    if (Current().present)
    {
        Current().Set(StreamingPropertySet::Guid, StreamingPropertySet::InputBufferUnmap, uint32_t(1));
        Current().Set(StreamingPropertySet::Guid, StreamingPropertySet::OutputBufferUnmap, uint32_t(1));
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
    if (OnStreamingThread())
        return ASE_InvalidMode;
    VX::CAutoLock control(&mStreamControl);
    // Buffers of an earlier call are unmapped and freed first: no device keeps a map of them,
    // and what fails below has only this call's own to undo.
    bool earlier;
    {
        VX::CAutoLock hold(&mLock);
        earlier = mActiveInputs + mActiveOutputs > 0;
    }
    if (earlier || mStream)
        DisposeBuffers();
    ASIOError allocated = AllocateBuffers(bufferInfos, numChannels, bufferSize, callbacks);
    if (allocated != ASE_OK)
        return allocated;
    mHostCalls->Give(callbacks);
    // Asked without the lock: the host may call the driver from its answer.
    bool timeInfo =
        callbacks && callbacks->asioMessage && callbacks->asioMessage(kAsioSupportsTimeInfo, 0, nullptr, nullptr) != 0;
    VX::CAutoLock hold(&mLock);
    mTimeInfoMode = timeInfo;
    {
        VX::CAutoLock time(&mTimeLock);
        mTime = ASIOTime{};
        mSamplePosition = 0;
        mSystemTime = {};
        if (timeInfo)
        {
            mTime.timeInfo.speed = 1.0;
            mTime.timeInfo.sampleRate = mSampleRate;
            mTime.timeInfo.flags = kSystemTimeValid | kSamplePositionValid | kSampleRateValid;
            mTime.timeCode.speed = 1.0;
            mTime.timeCode.flags = kTcValid | kTcRunning;
        }
    }
    if (MapBuffers())
        return ASE_OK;
    mHostCalls->Withdraw();
    return ASE_HWMalfunction;
}

ASIOError PellamASIO::AllocateBuffers(ASIOBufferInfo* bufferInfos, int32_t numChannels, int32_t bufferSize,
                                      ASIOCallbacks* callbacks)
{
    VX::CAutoLock hold(&mLock);
    mCallbacks = callbacks;
    mBufferSize = bufferSize;
    if (bufferSize <= 0 || numChannels < 0 || (numChannels > 0 && !bufferInfos))
        return ASE_InvalidParameter;

    // The device that streams takes the size; the others keep theirs.
    DeviceSlot& slot = Current();
    uint32_t size = 0;
    if (!slot.present || !slot.Set(DevicePropertySet::Guid, DevicePropertySet::BufferSize, uint32_t(bufferSize)) ||
        (slot.Get(DevicePropertySet::Guid, DevicePropertySet::BufferSize, size) &&
         size != static_cast<uint32_t>(bufferSize)))
        return ASE_InvalidParameter;

    bool shortage = false;
    for (int32_t k = 0; k < numChannels; ++k)
    {
        ASIOBufferInfo& info = bufferInfos[k];
        bool input = info.isInput != ASIOFalse;
        int32_t total = input ? mTotalInputs : mTotalOutputs;
        int32_t& active = input ? mActiveInputs : mActiveOutputs;
        int32_t* selection = input ? mInputSelection : mOutputSelection;
        // The count first: the selection and buffer tables hold one entry per channel. A
        // channel has one pair of halves: named twice, one of its buffers would go unserved.
        if (info.channelNum < 0 || info.channelNum >= total || active >= total ||
            std::find(selection, selection + active, info.channelNum) != selection + active)
        {
            ReleaseBuffers();
            return ASE_InvalidParameter;
        }
        int32_t* block = AllocateChannel(bufferSize);
        selection[active] = info.channelNum;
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
    return ASE_OK;
}

bool PellamASIO::MapBuffers()
{
    // The halves of each global channel, then one map per device and direction.
    void* inputHalves[kMaxChannels][2] = {};
    void* outputHalves[kMaxChannels][2] = {};
    for (int32_t k = 0; k < mActiveInputs; ++k)
    {
        inputHalves[mInputSelection[k]][0] = mInputBuffers[k];
        inputHalves[mInputSelection[k]][1] = mInputBuffers[k] + mBufferSize;
    }
    for (int32_t k = 0; k < mActiveOutputs; ++k)
    {
        outputHalves[mOutputSelection[k]][0] = mOutputBuffers[k];
        outputHalves[mOutputSelection[k]][1] = mOutputBuffers[k] + mBufferSize;
    }
    // The channels offered are the streaming device's, in its own order.
    DeviceSlot& slot = Current();
    BufferMapData inputMap{}, outputMap{};
    inputMap.BytesPerHalf = outputMap.BytesPerHalf = static_cast<uint32_t>(mBufferSize) * 4;
    for (int32_t c = 0; c < mTotalInputs; ++c)
        for (int half = 0; half < 2; ++half)
            inputMap.Buffers[mInputMap[c].channel][half] = inputHalves[c][half];
    for (int32_t c = 0; c < mTotalOutputs; ++c)
        for (int half = 0; half < 2; ++half)
            outputMap.Buffers[mOutputMap[c].channel][half] = outputHalves[c][half];
    if (!slot.Set(StreamingPropertySet::Guid, StreamingPropertySet::InputBufferMap, inputMap) ||
        !slot.Set(StreamingPropertySet::Guid, StreamingPropertySet::OutputBufferMap, outputMap))
    {
        UnmapAndReleaseBuffers();
        return false;
    }
    return true;
}

ASIOError PellamASIO::disposeBuffers()
{
    if (OnStreamingThread())
        return ASE_InvalidMode;
    VX::CAutoLock control(&mStreamControl);
    return DisposeBuffers();
}

ASIOError PellamASIO::DisposeBuffers()
{
    StopStream();
    // Once the buffers go, none of the driver's threads calls the host any more.
    mHostCalls->Withdraw();
    VX::CAutoLock hold(&mLock);
    UnmapAndReleaseBuffers();
    return ASE_OK;
}

void PellamASIO::TakeDeviceRate()
{
    ASIOSampleRate rate = 0;
    if (getSampleRate(&rate) != ASE_OK)
        return;
    VX::CAutoLock hold(&mLock);
    mSampleRate = rate;
    VX::CAutoLock time(&mTimeLock);
    mTime.timeInfo.sampleRate = rate;
}

PellamASIO::Stream::~Stream()
{
    for (HANDLE event : halfEvents)
        if (event)
            CloseHandle(event);
    if (ready)
        CloseHandle(ready);
    if (thread)
        CloseHandle(thread);
}

ASIOError PellamASIO::start()
{
    if (OnStreamingThread())
        return ASE_InvalidMode;
    VX::CAutoLock control(&mStreamControl);
    {
        VX::CAutoLock time(&mTimeLock);
        mSamplePosition = 0;
        mRebase = true;
    }
    if (!Current().HasHandle())
        return ASE_HWMalfunction;
    TakeDeviceRate();
    auto stream = std::make_unique<Stream>();
    {
        VX::CAutoLock hold(&mLock);
        stream->callbacks = mCallbacks;
        stream->frames = mBufferSize;
        stream->rate = mSampleRate;
        stream->timeInfo = mTimeInfoMode;
    }
    if (!stream->callbacks)
        return ASE_NotPresent;
    // A start after a start (or after one the device refused to run) begins afresh: the
    // kernel driver gives up the events it holds before it takes new ones.
    if (mStream)
        StopStream();
    mStopStreaming = false;
    mStarted = false;

    stream->object = this;
    stream->halfEvents[0] = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    stream->halfEvents[1] = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    stream->ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // Event k is signalled when the driver moves to half k.
    StreamStartData events{stream->halfEvents[0], stream->halfEvents[1]};
    if (!stream->halfEvents[0] || !stream->halfEvents[1] || !stream->ready ||
        !Current().Set(StreamingPropertySet::Guid, StreamingPropertySet::StreamStart, events))
    {
        Current().Set(StreamingPropertySet::Guid, StreamingPropertySet::StreamStop, uint32_t(1));
        return ASE_HWMalfunction;
    }
    stream->thread =
        CreateThread(nullptr, 0, &PellamASIO::StreamingThread, stream.get(), CREATE_SUSPENDED, &stream->threadId);
    if (!stream->thread)
    {
        Current().Set(StreamingPropertySet::Guid, StreamingPropertySet::StreamStop, uint32_t(1));
        return ASE_HWMalfunction;
    }
    // As close to real time as the process may go; never a failure.
    SetThreadPriority(stream->thread, THREAD_PRIORITY_TIME_CRITICAL);
    ResumeThread(stream->thread);
    WaitForSingleObject(stream->ready, INFINITE);
    mStream = std::move(stream);

    mStarted = true;
    mLastStatus = 0;
    if (!Current().Set(StreamingPropertySet::Guid, StreamingPropertySet::StreamRun, uint32_t(1)))
    {
        // The thread waits until the next stop or start.
        mStarted = false;
        return ASE_HWMalfunction;
    }
    return ASE_OK;
}

ASIOError PellamASIO::stop()
{
    // A host that stops from its own callback: the thread ends once the callback returns, and
    // whoever stops, starts or releases next joins it.
    if (mStreamThreadId == GetCurrentThreadId())
    {
        mStarted = false;
        Current().Set(StreamingPropertySet::Guid, StreamingPropertySet::StreamHalt, uint32_t(1));
        mStopStreaming = true;
        return ASE_OK;
    }
    VX::CAutoLock control(&mStreamControl);
    return StopStream() ? ASE_OK : ASE_HWMalfunction;
}

bool PellamASIO::StopStream()
{
    std::unique_ptr<Stream> ended;
    bool handle;
    {
        // Serialised with a rate change, which halts and runs the transport under the lock.
        VX::CAutoLock hold(&mLock);
        mStarted = false;
        handle = Current().HasHandle();
        if (handle)
            Current().Set(StreamingPropertySet::Guid, StreamingPropertySet::StreamHalt, uint32_t(1));
        if (mStream && handle)
            Current().Set(StreamingPropertySet::Guid, StreamingPropertySet::StreamStop, uint32_t(1));
        ended = std::move(mStream);
    }
    if (ended)
    {
        mStopStreaming = true;
        EndStream(std::move(ended));
    }
    return handle;
}

// Ends the streaming thread, waiting for it (a callback in progress included), and closes its
// events. On the thread itself (the host let the object go from one of its callbacks) the
// thread is left to end once the callback returns, and frees the stream then.
void PellamASIO::EndStream(std::unique_ptr<Stream> stream)
{
    if (stream->threadId == GetCurrentThreadId())
    {
        stream->orphaned = true;
        stream.release();
        return;
    }
    for (HANDLE event : stream->halfEvents)
        SetEvent(event);
    WaitForSingleObject(stream->thread, INFINITE);
}

DWORD PellamASIO::StreamingThread(LPVOID parameter)
{
    auto* stream = static_cast<Stream*>(parameter);
    stream->object->StreamingLoop(*stream);
    if (stream->orphaned)
        delete stream;
    return 0;
}

void PellamASIO::StreamingLoop(Stream& stream)
{
    mStreamThreadId = GetCurrentThreadId();
    HANDLE* events = stream.halfEvents;
    int expected = 1;
    // For the trace: each wake is due a half after the one before.
    const auto halfNs =
        stream.rate > 0 ? static_cast<int64_t>(static_cast<double>(stream.frames) * 1e9 / stream.rate) : 0;
    int64_t lastWakeNs = 0;
    SetEvent(stream.ready);
    do
    {
        DWORD waited = WaitForMultipleObjects(2, events, FALSE, INFINITE);
        if (mStopStreaming)
            break;
        if (!mStarted)
            continue;
        if (TraceOn())
        {
            int64_t now = TraceNowNs();
            TraceRecordLateness(TraceStage::StreamingWake, lastWakeNs ? now - lastWakeNs - halfNs : 0, waited);
            lastWakeNs = now;
            TraceSetDue(now);
        }
        const uint32_t run = mRuns.load();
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
        DeliverBufferSwitch(stream, 1 - current, run);
        // Let go from inside the host's callback: nothing of the object may be touched.
        if (stream.orphaned)
            return;
    } while (!mStopStreaming);
    mStreamThreadId = 0;
}

void PellamASIO::DeliverBufferSwitch(const Stream& stream, int half, uint32_t run)
{
    ASIOCallbacks* callbacks = stream.callbacks;
    if (!mStarted || !callbacks)
        return;
    mHostHalfRun = run;
    mHostHalf = half;
    uint64_t device = 0;
    bool read = ReadDevicePosition(&device);
    {
        VX::CAutoLock time(&mTimeLock);
        // A half of the run before a rate change, handed over after it: its time is the old
        // run's (the new run's count and the change are news for the new run's first half).
        const bool earlierRun = run != mRuns.load();
        read = read && !earlierRun;
        mSystemTime = SystemTimeNow();
        // The host's count follows the device's, which counts every frame of the device's since
        // the start: a stretch that a break let go is a jump in it, as the host can see. Unread
        // (the device went), it goes on by a buffer.
        if (read && mRebase)
            mPositionBase = static_cast<int64_t>(mSamplePosition + static_cast<uint64_t>(stream.frames) - device);
        mRebase = !read;
        mSamplePosition = read ? device + static_cast<uint64_t>(mPositionBase)
                               : mSamplePosition + static_cast<uint64_t>(stream.frames);
        ASIOSamples position{static_cast<uint32_t>(mSamplePosition >> 32), static_cast<uint32_t>(mSamplePosition)};
        mTime.timeInfo.systemTime = mSystemTime;
        mTime.timeInfo.samplePosition = position;
        mTime.timeCode.timeCodeSamples = position;
        mDelivered = mTime;
        // The host hears of a change once.
        if (earlierRun)
            mDelivered.timeInfo.flags &= ~(kSampleRateChanged | kClockSourceChanged);
        else
            mTime.timeInfo.flags &= ~(kSampleRateChanged | kClockSourceChanged);
    }
    if (stream.timeInfo && callbacks->bufferSwitchTimeInfo)
        callbacks->bufferSwitchTimeInfo(&mDelivered, half, ASIOTrue);
    else if (callbacks->bufferSwitch)
        callbacks->bufferSwitch(half, ASIOTrue);
    if (stream.orphaned)
        return;
    TraceRecord(TraceStage::HostCallback, static_cast<uint32_t>(half));
    if (!mOutputReadyMode && mStarted)
        SignalBufferDone(half);
}

bool PellamASIO::ReadDevicePosition(uint64_t* position)
{
    SamplePositionData data{};
    if (!Current().Get(StreamingPropertySet::Guid, StreamingPropertySet::SamplePosition, data))
        return false;
    *position = data.Position;
    return true;
}

void PellamASIO::SignalBufferDone(int half)
{
    if (!mStarted || !Current().HasHandle())
        return;
    bool given;
    {
        VX::CAutoLock run(&mRunLock);
        // The run it was handed from was halted since: the new run has both halves already.
        if (mHostHalfRun != mRuns.load())
            return;
        given =
            Current().Set(StreamingPropertySet::Guid, StreamingPropertySet::OutputReady, uint32_t(half == 1 ? 1 : 0));
    }
    TraceRecord(TraceStage::OutputReady, static_cast<uint32_t>(half));
    if (given)
    {
        mLastStatus = 0;
        return;
    }
    uint32_t status = 0;
    if (!Current().Get(StreamingPropertySet::Guid, StreamingPropertySet::StreamStatus, status))
        return;
    ASIOCallbacks* callbacks = mCallbacks;
    if (!callbacks || !callbacks->asioMessage)
        return;
    // Held here: the host may let the object go from inside any of its answers.
    const std::shared_ptr<HostCalls> host = mHostCalls;
    bool gone = false;
    auto tell = [&](int32_t selector, int32_t value) {
        const int32_t answer = callbacks->asioMessage(selector, value, nullptr, nullptr);
        gone = host->Released();
        return answer;
    };
    // Frames the device lost or let go (the host late with a half, a break in the device's
    // frames) are told each time: the host's stream is out of step with what the device heard
    // and played.
    constexpr uint32_t kLost = StreamStatusPlaybackLate | StreamStatusCaptureOverrun | StreamStatusDeviceCondition1 |
                               StreamStatusDeviceCondition2;
    if (status & kLost)
        tell(kAsioResyncRequest, 0);
    if (gone)
        return;
    // The rest stay as they are until they change: told once.
    status &= ~kLost;
    if (status == mLastStatus)
        return;
    if (status & StreamStatusBufferSizeChanged)
    {
        BufferSizeLimitsData limits{};
        Current().Get(StreamingPropertySet::Guid, StreamingPropertySet::BufferSizeLimits, limits);
        if (tell(kAsioBufferSizeChange, static_cast<int32_t>(limits.Preferred)) == 0 && !gone)
            tell(kAsioResetRequest, 0);
        if (gone)
            return;
    }
    // A restarted stream, a clock that is lost, and a clock that runs the device at another
    // rate than the stream's (an external one picked while the host streams) leave the
    // host's buffers on a stream that is gone: the host makes the driver anew, as it does
    // when the device goes, and finds the device's rate then.
    if (status & (StreamStatusRestarted | StreamStatusNoValidClock | StreamStatusClockOtherRate))
        tell(kAsioResetRequest, 0);
    if (gone)
        return;
    mLastStatus = status;
}

ASIOError PellamASIO::getSamplePosition(ASIOSamples* sPos, ASIOTimeStamp* tStamp)
{
    VX::CAutoLock time(&mTimeLock);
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
