// The completion routines of the isochronous transfers (DISPATCH_LEVEL, on any processor):
// the leading stream's transfers are sent again on their own request, each follower transfer
// is replaced by a new one, and the leader watches how far ahead of the bus the schedule is.
#include "Streaming/Usb/UsbTransport.h"

#include "Streaming/Common/SpinLockGuard.h"
#include "Streaming/Common/TimeBase.h"

namespace
{
constexpr LONG kWindowMs = 300000; // a lower lag must hold this long to shrink the queue

// Results after which a leading transfer is not sent again: cancelled, refused, too late, or
// the device is gone.
bool EndsLeader(NTSTATUS result)
{
    return result == STATUS_CANCELLED || result == STATUS_UNSUCCESSFUL || result == STATUS_ACCESS_VIOLATION ||
           result == static_cast<NTSTATUS>(USBD_STATUS_DEVICE_GONE) || result == STATUS_DEVICE_NOT_CONNECTED ||
           result == STATUS_NO_SUCH_DEVICE;
}

// A follower ends on the same results, except a vanished device, which has stopped the
// streams anyway.
bool EndsFollower(NTSTATUS result)
{
    return result != static_cast<NTSTATUS>(USBD_STATUS_DEVICE_GONE) && EndsLeader(result);
}

// Holds the lock a stop cancels the leading transfers under, unless this completion runs
// inside that cancel, whose thread holds it already.
class CancelLockGuard
{
public:
    CancelLockGuard(KSPIN_LOCK* lock, PKTHREAD cancellingThread)
        : mLock(cancellingThread == KeGetCurrentThread() ? nullptr : lock)
    {
        if (mLock)
            KeAcquireSpinLock(mLock, &mOld);
    }
    ~CancelLockGuard()
    {
        if (mLock)
            KeReleaseSpinLock(mLock, mOld);
    }
    CancelLockGuard(const CancelLockGuard&) = delete;
    CancelLockGuard& operator=(const CancelLockGuard&) = delete;

private:
    KSPIN_LOCK* mLock;
    KIRQL mOld = PASSIVE_LEVEL;
};

LONGLONG Now100ns()
{
    LARGE_INTEGER frequency;
    LARGE_INTEGER counter = KeQueryPerformanceCounter(&frequency);
    return static_cast<LONGLONG>(
        TicksTo100ns(static_cast<ULONGLONG>(frequency.QuadPart), static_cast<ULONGLONG>(counter.QuadPart)));
}
}

NTSTATUS UsbTransport::LeaderCompleted(PDEVICE_OBJECT, PIRP irp, PVOID context)
{
    auto* transfer = static_cast<IsochTransfer*>(context);
    UsbTransport* self = transfer->Transport;
    LONG count = InterlockedIncrement(&transfer->Stream->Completions[transfer->Slot]);
    __atomic_store_n(&self->mLeaderCompletionTime, Now100ns(), __ATOMIC_RELEASE);
    NTSTATUS result = self->ProcessTransfer(transfer, irp->IoStatus.Status, count);
    bool resent = false;
    if (!EndsLeader(result) && self->StreamsRunning())
    {
        self->UpdateSchedule(transfer->Stream, transfer, count);
        if (transfer->Countdown == 1)
            self->StartFollowers(transfer->Slot);
        if (transfer->Countdown)
            --transfer->Countdown;
        resent = self->ResubmitLeader(transfer);
    }
    // Control requests waiting for a quiet moment go now, right after a completion.
    KeSetEvent(&self->mPaceEvent, IO_NO_INCREMENT, FALSE);
    if (!resent)
        self->EndLeaderTransfer(transfer);
    return STATUS_MORE_PROCESSING_REQUIRED;
}

bool UsbTransport::ResubmitLeader(IsochTransfer* transfer)
{
    {
        // The reset clears the cancel mark, so it must not meet a stop's cancel of this request.
        CancelLockGuard guard(&mCancelLock, __atomic_load_n(&mCancellingThread, __ATOMIC_ACQUIRE));
        IoReuseIrp(transfer->Irp, STATUS_SUCCESS);
    }
    // A stop that began meanwhile is seen after the reset, so its cancel cannot be lost: a
    // cancel that comes later finds the request marked or with the bus.
    if (!StreamsRunning())
        return false;
    BuildIsochUrb(transfer);
    if (!SubmitIsoch(transfer, LeaderCompleted, /*newTransfer*/ false))
        return false;
    ReleaseRemoveLock(); // the previous cycle's reference
    return true;
}

void UsbTransport::EndLeaderTransfer(IsochTransfer* transfer)
{
    IRemoveLockOwner* removeLock = mRemoveLock;
    StreamRecord* stream = transfer->Stream;
    PIRP irp;
    {
        CancelLockGuard guard(&mCancelLock, __atomic_load_n(&mCancellingThread, __ATOMIC_ACQUIRE));
        irp = transfer->Irp;
        transfer->Irp = nullptr;
    }
    // Once counted out, StopStreams may free the transfer and the transport: only locals now.
    TransferEnded(stream);
    removeLock->ReleaseRemoveLock();
    IoFreeIrp(irp);
}

NTSTATUS UsbTransport::FollowerCompleted(PDEVICE_OBJECT, PIRP irp, PVOID context)
{
    auto* transfer = static_cast<IsochTransfer*>(context);
    UsbTransport* self = transfer->Transport;
    StreamRecord* stream = transfer->Stream;
    ULONG slot = transfer->Slot;
    LONG count = InterlockedIncrement(&stream->Completions[slot]);
    NTSTATUS result = self->ProcessTransfer(transfer, irp->IoStatus.Status, count);
    if (!EndsLeader(result) && self->StreamsRunning())
        self->UpdateSchedule(stream, transfer, count);
    IRemoveLockOwner* removeLock = self->mRemoveLock;
    {
        // A stop cancels what the slot holds: never a request freed here.
        CancelLockGuard guard(&self->mCancelLock, __atomic_load_n(&self->mCancellingThread, __ATOMIC_ACQUIRE));
        stream->Slots[slot] = nullptr;
    }
    FreeIsochTransfer(transfer);
    if (self->StreamsRunning() && !EndsFollower(result))
        self->StartFollower(stream, slot);
    TransferEnded(stream);
    removeLock->ReleaseRemoveLock();
    return STATUS_MORE_PROCESSING_REQUIRED;
}

// The slot's first steady cycle: every other stream joins it, counting the slot's cycles from
// where the leader is.
void UsbTransport::StartFollowers(ULONG slot)
{
    for (ULONG i = 0; i < mStreamCount; ++i)
    {
        StreamRecord* stream = mStreams[i];
        if (stream->IsLeader || !stream->Info.IsAudioData || !stream->Buffers[0])
            continue;
        {
            SpinLockGuard guard(mStreamsLock);
            InterlockedExchange(&stream->Completions[slot], static_cast<LONG>(mSchedule[slot].Sequence));
        }
        StartFollower(stream, slot);
    }
}

void UsbTransport::StartFollower(StreamRecord* stream, ULONG slot)
{
    // Without memory the stream misses this slot's cycles; the others go on.
    IsochTransfer* transfer = AllocateIsochTransfer(stream, slot, 0);
    if (!transfer)
        return;
    BuildIsochUrb(transfer);
    {
        // Placed and counted where a stop finds it before it goes: a stop that began already
        // has cancelled the slot, and this one is not sent; one that begins later cancels it
        // (also before the bus has it) and waits for its completion.
        CancelLockGuard guard(&mCancelLock, __atomic_load_n(&mCancellingThread, __ATOMIC_ACQUIRE));
        if (!StreamsRunning())
        {
            FreeIsochTransfer(transfer);
            return;
        }
        stream->Slots[slot] = transfer;
        InterlockedIncrement(&stream->Outstanding);
    }
    if (SubmitIsoch(transfer, FollowerCompleted, /*newTransfer*/ false))
        return;
    {
        CancelLockGuard guard(&mCancelLock, __atomic_load_n(&mCancellingThread, __ATOMIC_ACQUIRE));
        stream->Slots[slot] = nullptr;
    }
    FreeIsochTransfer(transfer);
    TransferEnded(stream);
}

LONG UsbTransport::SlotSequence(ULONG slot)
{
    SpinLockGuard guard(mStreamsLock);
    return static_cast<LONG>(mSchedule[slot].Sequence);
}

void UsbTransport::StopForError()
{
    // Only the completion that stops the streams reports it; the owner restarts them.
    if (__atomic_exchange_n(&mRunning, 0, __ATOMIC_ACQ_REL) && mCallbacks.StreamError)
        mCallbacks.StreamError(mCallbacks.ErrorContext);
}

NTSTATUS UsbTransport::ProcessTransfer(IsochTransfer* transfer, NTSTATUS irpStatus, LONG count)
{
    NTSTATUS result = CheckTransfer(transfer, irpStatus, count);
    bool steady = transfer->Countdown == 0;
    if (transfer->Stream->Info.IsCapture)
    {
        if (NT_SUCCESS(result))
            ProcessCapture(transfer, steady, SentFramesOf(transfer, count));
    }
    else if (steady)
    {
        // Every buffer the owner filled is given back, also when its transfer failed.
        ProcessPlayback(transfer, NT_SUCCESS(result));
    }
    return result;
}

// What the completion says of the streams: the device is gone, the transfer was cancelled,
// the streams fell behind the bus (they stop), or the data can be taken (success).
NTSTATUS UsbTransport::CheckTransfer(IsochTransfer* transfer, NTSTATUS irpStatus, LONG count)
{
    StreamRecord* stream = transfer->Stream;
    USBD_STATUS urbStatus = transfer->Urb->UrbIsochronousTransfer.Hdr.Status;
    ULONG errorFlag = stream->Info.IsCapture ? kIsochCaptureError : kIsochPlaybackError;
    if (irpStatus == STATUS_NO_SUCH_DEVICE || irpStatus == STATUS_DEVICE_NOT_CONNECTED ||
        urbStatus == USBD_STATUS_DEVICE_GONE)
    {
        __atomic_store_n(&mRunning, 0, __ATOMIC_RELEASE);
        MarkError(errorFlag);
        return static_cast<NTSTATUS>(USBD_STATUS_DEVICE_GONE);
    }
    if (urbStatus == USBD_STATUS_CANCELED)
        return irpStatus;
    if (!USBD_SUCCESS(urbStatus))
        MarkError(errorFlag);
    // Completed before its submission returned, refused its frames, or came after another
    // stream had already completed the slot's next cycle: the bus is ahead of the stream.
    if (transfer->Countdown == 0 && (ReadAcquire(&stream->Submitting[transfer->Slot]) > 0 ||
                                     urbStatus == USBD_STATUS_BAD_START_FRAME || count < SlotSequence(transfer->Slot)))
    {
        StopForError();
        return STATUS_UNSUCCESSFUL;
    }
    if (stream->IsLeader && !LeaderKeepsPace(transfer, count))
        return STATUS_UNSUCCESSFUL;
    return STATUS_SUCCESS;
}

// How late the leading transfer completed (the lag: bus frames since its last one ended),
// and whether the slot's next transfer is still far enough ahead of the bus. The first
// completion measures how far the whole schedule must move; steady lags size the queue of
// the next start.
bool UsbTransport::LeaderKeepsPace(IsochTransfer* transfer, LONG count)
{
    const URB_ISOCH_TRANSFER& urb = transfer->Urb->UrbIsochronousTransfer;
    ULONG frame = 0;
    bool haveFrame = NT_SUCCESS(GetCurrentFrame(&frame));
    LONG lag = static_cast<LONG>(frame - urb.StartFrame - transfer->MsCount + 1);
    bool late = false;
    bool beyondSafety = false;
    {
        SpinLockGuard guard(mStreamsLock);
        if (transfer->Countdown)
        {
            if (mFirstCycleShift < 0)
            {
                if (haveFrame && mSafetyLag == 0)
                    SetSafetyLag(lag);
                LONG shift = haveFrame && lag > 1 ? lag + static_cast<LONG>(mMsPerTransfer * mTransfersInFlight) : 1;
                mFirstCycleShift = shift - 1;
            }
            return true;
        }
        if (!haveFrame)
            return true;
        const SlotSchedule& slot = mSchedule[transfer->Slot];
        // Until the slot moves on for this cycle, its next transfer follows this one.
        ULONG next = count > static_cast<LONG>(slot.Sequence) ? urb.StartFrame + mMsScheduled : slot.NextStartFrame;
        late = static_cast<LONG>(next - (frame + 2)) < 0;
        // Clients write as far ahead of the bus as SafetyLag says; a later completion means
        // that what they wrote for it may have gone out after the bus read it.
        beyondSafety = lag > mSafetyLag;
        if (!late)
            FollowLag(lag, transfer->MsCount);
    }
    if (late)
        StopForError();
    else if (beyondSafety)
        MarkError(kIsochLateCompletion);
    return !late;
}

// The window over steady lags: after the first 5 s a larger lag raises SafetyLag at once; a
// smaller one lowers it only when a whole window of 300 s stayed below it. Under StreamsLock.
void UsbTransport::FollowLag(LONG lag, ULONG milliseconds)
{
    mWindowFrames += static_cast<LONG>(milliseconds);
    if (mWindowFrames < 0)
        return;
    if (lag > mSafetyLag)
    {
        SetSafetyLag(lag);
        mWindowFrames = 0;
        mWindowMax = 1;
        return;
    }
    if (lag > mWindowMax)
        mWindowMax = lag;
    if (mWindowFrames >= kWindowMs)
    {
        if (mWindowMax < mSafetyLag)
            SetSafetyLag(mWindowMax);
        mWindowFrames = 0;
        mWindowMax = 1;
    }
}
