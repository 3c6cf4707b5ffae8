#include "Streaming/ControlFilter/AsioStreamClient.h"

#include "Streaming/AudioDevice/AudioDeviceBase.h"
#include "Streaming/ControlFilter/DriverValues.h"
#include "Streaming/Common/SpinLockGuard.h"
#include "Streaming/Device/DeviceContext.h"
#include "Platform/Ks/KsQueue.h"

bool ReadBufferSizeBounds(AudioDeviceBase* hardware, BufferSizeBounds* bounds)
{
    // The layout and the rate index must belong to one layout: read again while a layout
    // change slips between the two reads.
    StreamLayout layout;
    ULONG index;
    for (;;)
    {
        hardware->GetLayout(&layout);
        if (layout.RateCount == 0)
            return false;
        ULONG layoutId;
        index = hardware->GetCurrentRateIndex(&layoutId);
        if (layoutId == layout.LayoutId)
            break;
    }
    bounds->Minimum = index < layout.RateCount && layout.MinimumBufferFrames ? layout.MinimumBufferFrames[index] : 0;
    bounds->Maximum = layout.MaximumBufferFrames;
    bounds->Granularity = hardware->GetMinimumBufferFrames(index);
    return true;
}

ULONG NearestSizeWithin(const BufferSizeBounds& bounds, ULONG frames)
{
    if (bounds.Minimum > bounds.Maximum)
        return 0;
    if (frames <= bounds.Minimum)
        return bounds.Minimum;
    if (frames >= bounds.Maximum)
        return bounds.Maximum;
    // 64-bit candidates: a step near the top of the range must not wrap round.
    ULONGLONG previous = bounds.Minimum;
    for (ULONGLONG candidate = bounds.Minimum; candidate <= bounds.Maximum && candidate != 0;
         candidate = bounds.Granularity ? candidate + bounds.Granularity : candidate * 2)
    {
        if (candidate == frames)
            return frames;
        if (candidate > frames)
            return static_cast<ULONG>(frames - previous < candidate - frames ? previous : candidate);
        previous = candidate;
    }
    return 0;
}

ULONG AsioStreamClient::NearestLegalSize(ULONG frames)
{
    if (!mDevice || !mDevice->IsHardwareReady() || !mDevice->Hardware())
        return 0;
    // A running stream keeps its size: only that one is legal then.
    if (IsStreaming())
        return OwnBufferSize();
    BufferSizeBounds bounds;
    if (!ReadBufferSizeBounds(static_cast<AudioDeviceBase*>(mDevice->Hardware()), &bounds))
        return 0;
    // A period never reaches past the halves the program mapped. Asked for another client's
    // rate change too, while this client's own requests map and unmap.
    if (__atomic_load_n(&mStream, __ATOMIC_ACQUIRE))
    {
        SpinLockGuard guard(mStreamLock);
        if (mFramesPerHalf < bounds.Maximum)
            bounds.Maximum = mFramesPerHalf;
    }
    return NearestSizeWithin(bounds, frames);
}

ULONG AsioStreamClient::SizeAfterRateChange()
{
    if (IsStreaming() || IsLegalSize(OwnBufferSize()))
        return 0;
    ULONG driverWide = DriverValues::BufferSize();
    return IsLegalSize(driverWide) ? driverWide : NearestLegalSize(OwnBufferSize());
}

void AsioStreamClient::SetOwnBufferSize(ULONG frames)
{
    // The periods follow at the next run (or layout), with the stream configured for them.
    __atomic_store_n(&mOwnBufferSize, frames, __ATOMIC_RELEASE);
}

AsioStreamClient::AsioStreamClient(DeviceContext* device) : mDevice(device)
{
    InitializeListHead(&mStatusWaits);
    KeInitializeSpinLock(&mStatusWaitLock);
    KeInitializeSpinLock(&mStreamLock);
    mLayout.LayoutId = kNoLayoutId; // the first layout always differs
}

AsioStreamClient::~AsioStreamClient()
{
    Teardown();
}

void AsioStreamClient::Teardown()
{
    if (mTornDown)
        return;
    mTornDown = true;
    while (PIRP irp =
               KsRemoveIrpFromCancelableQueue(&mStatusWaits, &mStatusWaitLock, KsListEntryHead, KsAcquireAndRemove))
        CompleteWait(irp);
    if (mStream)
    {
        (void)Halt();
        if (mDevice)
            mDevice->RaiseEvent(DevicePropertySet::Guid, DevicePropertySet::ChangedEvent);
    }
    UnmapBuffers(true);
    UnmapBuffers(false);
    StopEvents();
    mOwner = nullptr;
}

ULONG AsioStreamClient::EffectiveBufferSize() const
{
    ULONG own = OwnBufferSize();
    return mOwner && own ? own : DriverValues::BufferSize();
}

void AsioStreamClient::StartEvents(HANDLE halfOneDone, HANDLE halfZeroDone)
{
    if (mHalfHandles[0] || mHalfHandles[1])
        return;
    mHalfHandles[0] = halfOneDone;
    mHalfHandles[1] = halfZeroDone;
    PKEVENT events[2] = {};
    for (ULONG i = 0; i < 2; ++i)
    {
        PVOID object = nullptr;
        if (mHalfHandles[i] && NT_SUCCESS(ObReferenceObjectByHandle(mHalfHandles[i], EVENT_MODIFY_STATE,
                                                                    *ExEventObjectType, UserMode, &object, nullptr)))
            events[i] = static_cast<PKEVENT>(object);
    }
    // The cycle sets them: they change under the stream lock.
    SpinLockGuard guard(mStreamLock);
    mHalfEvents[0] = events[0];
    mHalfEvents[1] = events[1];
    mMapFlags |= EventsRegistered;
    // New events: the host counts its halves from half 0 again.
    mContinueHalves = false;
}

void AsioStreamClient::StopEvents()
{
    PKEVENT events[2];
    {
        SpinLockGuard guard(mStreamLock);
        for (ULONG i = 0; i < 2; ++i)
        {
            events[i] = mHalfEvents[i];
            mHalfEvents[i] = nullptr;
            mHalfHandles[i] = nullptr;
        }
        mMapFlags &= ~EventsRegistered;
    }
    for (PKEVENT event : events)
        if (event)
            ObDereferenceObject(event);
}

void AsioStreamClient::CompleteWait(PIRP irp)
{
    irp->IoStatus.Status = STATUS_SUCCESS;
    irp->IoStatus.Information = 0;
    IoCompleteRequest(irp, IO_NO_INCREMENT);
}

NTSTATUS AsioStreamClient::QueueStatusWait(PIRP irp)
{
    IoMarkIrpPending(irp);
    KsAddIrpToCancelableQueue(&mStatusWaits, &mStatusWaitLock, irp, KsListEntryTail, nullptr);
    return STATUS_PENDING;
}

void AsioStreamClient::ReleaseStatusWait()
{
    if (PIRP irp = KsRemoveIrpFromCancelableQueue(&mStatusWaits, &mStatusWaitLock, KsListEntryHead, KsAcquireAndRemove))
        CompleteWait(irp);
}
