// The request side of an ASIO client's stream: the program's halves locked in place, the
// stream that exists while both directions are mapped, its configuration for the hub's layout,
// and running and halting it. PASSIVE_LEVEL, one request of the handle at a time, except
// LayoutChanged, which the stream hub also calls from its cycle.
#include "Streaming/ControlFilter/AsioStreamClient.h"

#include "Streaming/AudioDevice/AudioDeviceBase.h"
#include "Streaming/Common/SpinLockGuard.h"
#include "Streaming/Device/DeviceContext.h"
#include "Streaming/Engine/StreamHub.h"

namespace
{
// Index of a direction in the page tables.
ULONG Direction(bool input)
{
    return input ? 0 : 1;
}

constexpr ULONG kBytesPerSample = 4;
}

StreamHub* AsioStreamClient::Hub() const
{
    // The control filter runs only with the driver's own parts, whose hub this is.
    return mDevice ? static_cast<StreamHub*>(mDevice->Streams()) : nullptr;
}

bool AsioStreamClient::CanStream() const
{
    return mDevice && mDevice->IsStarted() && mDevice->Hardware() && mDevice->IsHardwareReady();
}

NTSTATUS AsioStreamClient::MapBuffers(bool input, const BufferMapData& map)
{
    const ULONG flag = input ? InputMapped : OutputMapped;
    if (mMapFlags & flag)
        return input ? STATUS_UNSUCCESSFUL : STATUS_SUCCESS;
    // A half never holds more than the largest client buffer: the locks stay bounded.
    StreamLayout layout;
    static_cast<AudioDeviceBase*>(mDevice->Hardware())->GetLayout(&layout);
    const ULONG frames = map.BytesPerHalf / kBytesPerSample;
    if (frames == 0 || frames > layout.MaximumBufferFrames)
        return STATUS_UNSUCCESSFUL;

    const ULONG d = Direction(input);
    PMDL locks[MaxStreamingChannels][2] = {};
    BYTE* bases[MaxStreamingChannels][2] = {};
    for (ULONG channel = 0; channel < MaxStreamingChannels; ++channel)
        for (ULONG half = 0; half < 2; ++half)
        {
            PVOID address = map.Buffers[channel][half];
            if (!address)
                continue;
            PMDL mdl = IoAllocateMdl(address, map.BytesPerHalf, FALSE, FALSE, nullptr);
            if (!mdl)
                continue;
            // Only memory the requesting program owns, and may write, is locked.
            if (!NT_SUCCESS(KernelTry([&] { MmProbeAndLockPages(mdl, UserMode, IoWriteAccess); })))
            {
                IoFreeMdl(mdl);
                continue;
            }
            locks[channel][half] = mdl;
            bases[channel][half] =
                static_cast<BYTE*>(MmGetSystemAddressForMdlSafe(mdl, NormalPagePriority | MdlMappingNoExecute));
        }
    {
        SpinLockGuard guard(mStreamLock);
        if (mFramesPerHalf == 0 || frames < mFramesPerHalf)
            mFramesPerHalf = frames;
        for (ULONG channel = 0; channel < MaxStreamingChannels; ++channel)
            for (ULONG half = 0; half < 2; ++half)
            {
                mPageLocks[d][channel][half] = locks[channel][half];
                mHalfBase[d][channel][half] = bases[channel][half];
            }
    }
    mMapFlags |= flag;
    if ((mMapFlags & (InputMapped | OutputMapped)) == (InputMapped | OutputMapped) && !mStream)
        CreateStream();
    return STATUS_SUCCESS;
}

void AsioStreamClient::CreateStream()
{
    StreamHub* hub = Hub();
    if (!hub)
        return;
    NotifyingWaveStream* stream = hub->CreateNotifyingWaveStream(this);
    if (!stream)
        return;
    // Other clients' rate changes ask this one for its legal sizes, which look at the stream.
    __atomic_store_n(&mStream, stream, __ATOMIC_RELEASE);
    ULONG layoutId;
    {
        SpinLockGuard guard(mStreamLock);
        layoutId = mLayout.LayoutId;
    }
    // Any id but the client's own makes it take the hub's layout now.
    LayoutChanged(stream, layoutId + 1);
}

void AsioStreamClient::UnmapBuffers(bool input)
{
    const ULONG flag = input ? InputMapped : OutputMapped;
    const bool both = (mMapFlags & (InputMapped | OutputMapped)) == (InputMapped | OutputMapped);
    mMapFlags &= ~flag;
    StreamHub* hub = Hub();
    if (both && mStream && hub)
    {
        __atomic_store_n(&mStreaming, 0, __ATOMIC_RELEASE);
        // Stops it and waits for a cycle or delivery still using it.
        hub->DestroyWaveStream(mStream);
        __atomic_store_n(&mStream, nullptr, __ATOMIC_RELEASE);
        SpinLockGuard guard(mStreamLock);
        mContinueHalves = false;
    }
    ReleasePages(input);
}

void AsioStreamClient::ReleasePages(bool input)
{
    const ULONG d = Direction(input);
    PMDL locks[MaxStreamingChannels][2];
    {
        SpinLockGuard guard(mStreamLock);
        for (ULONG channel = 0; channel < MaxStreamingChannels; ++channel)
            for (ULONG half = 0; half < 2; ++half)
            {
                locks[channel][half] = mPageLocks[d][channel][half];
                mPageLocks[d][channel][half] = nullptr;
                mHalfBase[d][channel][half] = nullptr;
            }
        if (!(mMapFlags & (InputMapped | OutputMapped)))
            mFramesPerHalf = 0;
    }
    for (auto& channel : locks)
        for (PMDL mdl : channel)
            if (mdl)
            {
                MmUnlockPages(mdl);
                IoFreeMdl(mdl);
            }
}

HRESULT AsioStreamClient::ConfigureForPeriods(WaveStream* stream, bool always)
{
    ULONG framesPerPeriod;
    StreamLayout layout;
    {
        SpinLockGuard guard(mStreamLock);
        RecomputePeriodsLocked();
        framesPerPeriod = mFramesPerHalf / mPeriods;
        if (!always && framesPerPeriod == mStreamPeriodFrames)
            return S_OK;
        layout = mLayout;
    }
    // All the input channels the layout offers, one buffer per channel.
    const HRESULT result = stream->Configure(layout, framesPerPeriod, kBytesPerSample, 0, 0);
    SpinLockGuard guard(mStreamLock);
    mStreamPeriodFrames = SUCCEEDED(result) ? framesPerPeriod : 0;
    return result;
}

HRESULT AsioStreamClient::LayoutChanged(WaveStream* stream, ULONG layoutId)
{
    {
        SpinLockGuard guard(mStreamLock);
        if (layoutId == mLayout.LayoutId)
            return S_OK;
    }
    const bool wasRunning = IsStreaming();
    if (wasRunning)
        (void)Halt();
    {
        SpinLockGuard guard(mStreamLock);
        Hub()->GetLayout(&mLayout);
    }
    HRESULT result = ConfigureForPeriods(stream, /*always*/ true);
    if (SUCCEEDED(result) && wasRunning)
    {
        result = NT_SUCCESS(Run()) ? S_OK : E_FAIL;
        SetStatusFlags(StreamStatusRestarted);
    }
    return result;
}

NTSTATUS AsioStreamClient::Run()
{
    StreamHub* hub = Hub();
    if (!CanStream() || !mStream || !hub)
        return STATUS_UNSUCCESSFUL;
    // A buffer size set since the stream was configured splits the halves into other periods:
    // the stream takes them first, or each period it captured would reach past its place.
    if (!IsStreaming() && FAILED(ConfigureForPeriods(mStream, /*always*/ false)))
        return STATUS_UNSUCCESSFUL;
    {
        SpinLockGuard guard(mStreamLock);
        // What the last run went through is over. A new driver-wide buffer size is news for a
        // host that streams until it reads it, also through a run again (after a halt for a new
        // rate); a host that starts afresh chose its size since.
        __atomic_and_fetch(&mStatusFlags, mContinueHalves ? ULONG{StreamStatusBufferSizeChanged} : 0, __ATOMIC_ACQ_REL);
        // A run again keeps a half event the host has not taken yet: that half is the host's all
        // the same, as the run goes on with the half after it. Dropped, the host would be handed
        // the half before it twice, and the one between never.
        if (!mContinueHalves)
            for (PKEVENT event : mHalfEvents)
                if (event)
                    KeResetEvent(event);
        // The first engine period completes a half on its own, so that the host hears from
        // the device one period after the start: half 0 at the first run with the host's
        // events. A run again (after a halt for a new rate, say) completes the half after the
        // one the host had last, so that its halves go on in turn and none is played twice.
        // Playback starts with the other half, which the host filled before.
        const ULONG first = mContinueHalves ? mInputHalf : 0;
        mContinueHalves = true;
        mInputState[0] = mInputState[1] = HalfReleased;
        mInputHalf = first;
        mInputPeriod = mPeriods - 1;
        // Its periods before the first one hold what was captured two halves ago: the host
        // hears silence there, as it does in the first half after the start.
        const ULONG stale = mFramesPerHalf / mPeriods * mInputPeriod * kBytesPerSample;
        for (ULONG channel = 0; channel < MaxStreamingChannels && stale; ++channel)
            if (BYTE* base = mHalfBase[0][channel][first])
                RtlZeroMemory(base, stale);
        mOutputReady[first] = 0;
        mOutputReady[first ^ 1] = 1;
        mOutputHalf = first ^ 1;
        mOutputPeriod = 0;
        mOutputToggle = first ^ 1;
        mPendingOutput = 0;
        mFirstPeriod = true;
        mSamplePosition = 0;
        mHalfEnd[0] = mHalfEnd[1] = 0;
        ComputeInputPointersLocked();
        ComputeOutputPointersLocked();
    }
    // Fails only when the stream still holds this table from before a halt: it is the same
    // table, now pointing at the new place.
    (void)mStream->SetBuffer(mInputPointers, 0);

    const bool anyRunning = hub->RunningCount() != 0;
    if (FAILED(hub->SetStreamRunning(mStream, /*run*/ true)))
        return STATUS_UNSUCCESSFUL;
    __atomic_store_n(&mStreaming, 1, __ATOMIC_RELEASE);
    if (!anyRunning)
        mDevice->NotifyFormatChangeToAll();
    mDevice->RaiseEvent(DevicePropertySet::Guid, DevicePropertySet::ChangedEvent);
    return STATUS_SUCCESS;
}

NTSTATUS AsioStreamClient::Halt()
{
    StreamHub* hub = Hub();
    if (!CanStream() || !mStream || !hub)
        return STATUS_UNSUCCESSFUL;
    __atomic_store_n(&mStreaming, 0, __ATOMIC_RELEASE);
    hub->SetStreamRunning(mStream, /*run*/ false);
    if (hub->RunningCount() == 0)
        mDevice->NotifyFormatChangeToAll();
    mDevice->RaiseEvent(DevicePropertySet::Guid, DevicePropertySet::ChangedEvent);
    return STATUS_SUCCESS;
}

ULONGLONG AsioStreamClient::SamplePosition()
{
    SpinLockGuard guard(mStreamLock);
    if (!IsStreaming())
    {
        mSamplePosition = 0;
        return 0;
    }
    ULONGLONG position = mSamplePosition;
    bool held = false;
    for (ULONG half = 0; half < 2; ++half)
        if (mInputState[half] == HalfComplete && (!held || mHalfEnd[half] < position))
        {
            position = mHalfEnd[half];
            held = true;
        }
    return position;
}

bool AsioStreamClient::CheckRate(ULONG rate)
{
    auto* hardware = static_cast<AudioDeviceBase*>(mDevice->Hardware());
    StreamHub* hub = Hub();
    // The only stream is this one on the internal clock: it may move to any rate of its
    // layout, since it would be restarted for it.
    if (hub && hub->RunningCount() == 1 && IsStreaming() && !hardware->IsExternalClock())
    {
        StreamLayout layout;
        hub->GetLayout(&layout);
        ULONG index;
        return FindRate(layout, rate, &index);
    }
    return hardware->IsRateSupported(rate);
}
