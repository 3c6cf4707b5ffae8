// Starting and stopping the isochronous streams: the queue geometry, the leading stream's ring
// of transfers on explicit bus frames, and taking every transfer back.
#include "Streaming/Usb/UsbTransport.h"

#include "Platform/Usb/Usbdlib.h"
#include "Streaming/Common/SpinLockGuard.h"

namespace
{
constexpr ULONG kTransferTag = PoolTag("TrOb");
constexpr ULONG kUrbTag = PoolTag("Urb ");
constexpr LONGLONG kStopWait = 5000 * 10000LL;    // 100 ns units
constexpr LONGLONG kStopWaitSlice = 10 * 10000LL; // how often a stop's wait looks at the count
constexpr ULONG kFirstFrameAhead = 8;             // bus frames between now and the first transfer
constexpr LONG kMaxDepth = 8;                     // transfers added for a late bus
constexpr LONG kWindowStart = -5000;              // milliseconds before lags may raise SafetyLag

bool HasTransferBuffers(const StreamRecord* stream)
{
    return stream->Info.IsAudioData && stream->Buffers[0];
}

// Waits until the stream has nothing in flight: at PASSIVE_LEVEL at most 5 s. The count
// decides, not the event: the event is set each time the count reaches 0, also for a moment
// while a start still sends transfers (one that completed at once), and would end the wait
// with others still in flight.
bool WaitForTransfers(StreamRecord* stream)
{
    const bool passive = KeGetCurrentIrql() == PASSIVE_LEVEL;
    for (LONGLONG waited = 0; ReadAcquire(&stream->Outstanding) != 0; waited += kStopWaitSlice)
    {
        if (passive && waited >= kStopWait)
            return false;
        // Cleared, then the count looked at again: a last transfer that ends after the look
        // sets the event after the clear.
        KeClearEvent(&stream->Done);
        if (ReadAcquire(&stream->Outstanding) == 0)
            break;
        LARGE_INTEGER timeout;
        timeout.QuadPart = -kStopWaitSlice;
        KeWaitForSingleObject(&stream->Done, Executive, KernelMode, FALSE, passive ? &timeout : nullptr);
    }
    return true;
}
}

ULONG UsbTransport::LaneOf(const StreamRecord* stream) const
{
    ULONG streams = stream->Info.IsCapture ? mCaptureStreamCount : mPlaybackStreamCount;
    return streams > 1 ? stream->ChannelOffset / 2 : 0;
}

void UsbTransport::ResetStreams()
{
    mRateFraction = 0;
    SetRates(NominalRate());
    mFractionStep = NominalRate() % 1000;
    mSamplePosition = 0;
    mCarry = 0;
    mErrorFlags = 0;
    mBaseFrames = 1;
    for (ULONG i = 0; i < mStreamCount; ++i)
    {
        StreamRecord* stream = mStreams[i];
        if (!HasTransferBuffers(stream))
            continue;
        stream->Outstanding = 0;
        stream->IsLeader = 0;
        RtlZeroMemory(stream->Completions, sizeof stream->Completions);
        RtlZeroMemory(stream->Submitting, sizeof stream->Submitting);
        KeClearEvent(&stream->Done);
        if (stream->Info.IsPlayback)
            for (PUCHAR buffer : stream->Buffers)
                RtlZeroMemory(buffer, static_cast<SIZE_T>(mBufferSizeFactor) * stream->TransferBytes);
        AbortPipe(stream->Pipe.PipeHandle, /*reset*/ true);
    }
}

void UsbTransport::ComputeGeometry()
{
    ULONG perMs = NominalRate() / 1000 ? NominalRate() / 1000 : 1;
    LONG depth = mSafetyLag < 0 ? 0 : mSafetyLag > kMaxDepth ? kMaxDepth : mSafetyLag;
    ULONG frames = 2 * mBaseFrames;
    ULONG ms;
    ULONG transfers;
    do
    {
        frames /= 2;
        ms = frames / perMs + 1;
        transfers = (static_cast<ULONG>(depth) + 7) / ms;
    } while (transfers < 2);
    __atomic_store_n(&mMsPerTransfer, ms, __ATOMIC_RELAXED);
    mTransfersInFlight = transfers < kStreamTransferBuffers ? transfers : kStreamTransferBuffers;
    mFramesPerTransfer = ms == 1 ? perMs : frames;
}

StreamRecord* UsbTransport::ChooseLeader() const
{
    StreamRecord* playback = nullptr;
    StreamRecord* capture = nullptr;
    for (ULONG i = 0; i < mStreamCount; ++i)
    {
        StreamRecord* stream = mStreams[i];
        if (!HasTransferBuffers(stream))
            continue;
        if (stream->Info.IsCapture)
            capture = stream;
        else
            playback = stream;
    }
    return capture ? capture : playback;
}

IsochTransfer* UsbTransport::AllocateIsochTransfer(StreamRecord* stream, ULONG slot, ULONG countdown)
{
    auto* transfer =
        static_cast<IsochTransfer*>(ExAllocatePool2(POOL_FLAG_NON_PAGED, sizeof(IsochTransfer), kTransferTag));
    if (!transfer)
        return nullptr;
    transfer->Urb =
        static_cast<PURB>(ExAllocatePool2(POOL_FLAG_NON_PAGED, GET_ISO_URB_SIZE(mMaxPacketsPerUrb), kUrbTag));
    transfer->Irp = IoAllocateIrp(static_cast<CCHAR>(LowerDevice()->StackSize + 1), FALSE);
    transfer->Stream = stream;
    transfer->Transport = this;
    transfer->Slot = slot;
    transfer->Countdown = countdown;
    if (!transfer->Urb || !transfer->Irp)
    {
        FreeIsochTransfer(transfer);
        return nullptr;
    }
    return transfer;
}

void UsbTransport::FreeIsochTransfer(IsochTransfer* transfer)
{
    if (transfer->Irp)
        IoFreeIrp(transfer->Irp);
    if (transfer->Urb)
        ExFreePoolWithTag(transfer->Urb, kUrbTag);
    ExFreePoolWithTag(transfer, kTransferTag);
}

// Sends a built transfer, which holds a remove-lock reference of its own until its completion
// routine ends it, whatever the bus answers. A new transfer is counted in its stream's
// outstanding count; a resent one still is. False when the remove lock cannot be had
// (nothing was sent).
bool UsbTransport::SubmitIsoch(IsochTransfer* transfer, PIO_COMPLETION_ROUTINE routine, bool newTransfer)
{
    if (!AcquireRemoveLock())
        return false;
    StreamRecord* stream = transfer->Stream;
    if (newTransfer)
        InterlockedIncrement(&stream->Outstanding);
    PIO_STACK_LOCATION next = IoGetNextIrpStackLocation(transfer->Irp);
    next->MajorFunction = IRP_MJ_INTERNAL_DEVICE_CONTROL;
    next->Parameters.DeviceIoControl.IoControlCode = IOCTL_INTERNAL_USB_SUBMIT_URB;
    next->Parameters.Others.Argument1 = transfer->Urb;
    IoSetCompletionRoutine(transfer->Irp, routine, transfer, TRUE, TRUE, TRUE);
    // A completion that comes while this is still counted was too late for its frames.
    InterlockedIncrement(&stream->Submitting[transfer->Slot]);
    IoCallDriver(LowerDevice(), transfer->Irp);
    InterlockedDecrement(&stream->Submitting[transfer->Slot]);
    return true;
}

NTSTATUS UsbTransport::StartStreams(const IsochCallbacks& callbacks, ULONG startOption)
{
    if (mLeader)
        StopStreams(); // what a stream error left behind
    // Counts reset under transfers the bus still holds would count their late completions
    // against the new streams.
    if (mLeader)
        return STATUS_DEVICE_BUSY;
    // Streams run at the rate the device took, and only where every stream carries it.
    if (!NominalRate() || !CarriesRate(NominalRate()))
        return STATUS_NOT_SUPPORTED;
    mCallbacks = callbacks;
    mStartOption = startOption;
    mFirstCycleShift = -1;
    mWindowFrames = kWindowStart;
    mWindowMax = 1;
    ResetStreams();
    StreamRecord* leader = ChooseLeader();
    if (!leader)
        return STATUS_UNSUCCESSFUL;

    ULONG first = 0;
    {
        SpinLockGuard guard(mStreamsLock);
        mRingWrite = mRingRead = mRingSum = mRingCount = 0;
        mMsFrameLimit = RunningCapacity();
        ComputeGeometry();
        leader->IsLeader = 1;
        mLeader = leader;
        mMsScheduled = 0;
    }
    ULONG frame;
    if (NT_SUCCESS(GetCurrentFrame(&frame)))
        first = frame + kFirstFrameAhead;
    // The first cycles carry silence and cover about startOption milliseconds, so that the
    // bus and the device settle before audio flows.
    ULONG countdown = startOption > mTransfersInFlight ? (startOption - 1) / mTransfersInFlight + 1 : 1;
    for (ULONG slot = 0; slot < mTransfersInFlight; ++slot)
    {
        IsochTransfer* transfer = AllocateIsochTransfer(leader, slot, countdown);
        if (!transfer)
        {
            StopStreams();
            return STATUS_INSUFFICIENT_RESOURCES;
        }
        leader->Slots[slot] = transfer;
        {
            SpinLockGuard guard(mStreamsLock);
            SlotSchedule& schedule = mSchedule[slot];
            schedule = SlotSchedule{};
            schedule.NextStartFrame = first;
            FillSlot(&schedule);
            mMsScheduled += schedule.MsCount;
            // Without a frame to start from, the bus places each transfer after the last.
            if (first)
                first += schedule.MsCount;
        }
        BuildIsochUrb(transfer);
    }
    __atomic_store_n(&mRunning, 1, __ATOMIC_RELEASE);
    for (ULONG slot = 0; slot < mTransfersInFlight; ++slot)
        if (!SubmitIsoch(leader->Slots[slot], LeaderCompleted, /*newTransfer*/ true))
            __atomic_store_n(&mRunning, 0, __ATOMIC_RELEASE);
    return StreamsRunning() ? STATUS_SUCCESS : STATUS_UNSUCCESSFUL;
}

void UsbTransport::StopStreams()
{
    __atomic_store_n(&mRunning, 0, __ATOMIC_RELEASE);
    StreamRecord* leader = mLeader;
    if (!leader)
        return;
    CancelTransfers();
    bool back = WaitForStreams();
    if (!back && KeGetCurrentIrql() == PASSIVE_LEVEL)
    {
        // A bus that keeps transfers past their cancel gives them back when their pipe is aborted.
        for (ULONG i = 0; i < mStreamCount; ++i)
            if (HasTransferBuffers(mStreams[i]) && ReadAcquire(&mStreams[i]->Outstanding))
                AbortPipe(mStreams[i]->Pipe.PipeHandle, /*reset*/ false);
        back = WaitForStreams();
    }
    if (!back)
    {
        // Requests the bus still holds are not freed under it, and the streams stay stopped
        // until it gives them back: the next start stops them again first.
        DbgPrint("UsbTransport: the bus still holds isochronous transfers after the stop\n");
        return;
    }
    for (IsochTransfer*& transfer : leader->Slots)
        if (transfer)
        {
            FreeIsochTransfer(transfer);
            transfer = nullptr;
        }
    leader->IsLeader = 0;
    mLeader = nullptr;
}

// Cancels every stream's transfers in flight: the leader's, which are sent again on their
// own requests, and the followers', which a held bus would otherwise keep past the stop.
void UsbTransport::CancelTransfers()
{
    // Completions that end a transfer take this lock before they free its request.
    KIRQL old;
    KeAcquireSpinLock(&mCancelLock, &old);
    // Read without the lock by completions, to learn whether they run inside this cancel.
    __atomic_store_n(&mCancellingThread, KeGetCurrentThread(), __ATOMIC_RELEASE);
    for (ULONG i = 0; i < mStreamCount; ++i)
        if (HasTransferBuffers(mStreams[i]))
            for (IsochTransfer* transfer : mStreams[i]->Slots)
                if (transfer && transfer->Irp)
                    IoCancelIrp(transfer->Irp);
    __atomic_store_n(&mCancellingThread, nullptr, __ATOMIC_RELEASE);
    KeReleaseSpinLock(&mCancelLock, old);
}

// Whether every stream's transfers came back (at PASSIVE_LEVEL within 5 s each).
bool UsbTransport::WaitForStreams()
{
    bool back = true;
    for (ULONG i = 0; i < mStreamCount; ++i)
        if (HasTransferBuffers(mStreams[i]) && !WaitForTransfers(mStreams[i]))
            back = false;
    return back;
}
